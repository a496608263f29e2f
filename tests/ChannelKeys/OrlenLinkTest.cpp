/*
 * Checks how link text is turned into one verdict: a channel, home, library, a link that is not
 * for navigation, or a refusal with its reason. The channel id rule is also tested by itself,
 * since a link's path part must satisfy it before the link can name a channel.
 */
#include <gtest/gtest.h>

#include "ChannelKeys/OrlenLink.hpp"
#include "ChannelKeysSelftest/OrlenLinkSelftest.hpp"

using namespace orlen;

TEST(OrlenLink, SelftestHolds) { EXPECT_EQ(OrlenLinkSelftest::selftest(), std::vector<std::string>{}); }

// Several inputs break more than one rule, so the table also fixes which reason is given.
// Dropbox-Auth:1/x?y#z has a port, a query and a fragment, yet it is not refused for them: its
// host settles the verdict, reported in lower case.
TEST(OrlenLink, ReadsEachLinkToOneVerdict) {
    // The longest id allowed: 64 characters pass, and the case that appends one more is refused.
    const std::string a64(64, 'a');
    struct Case {
        std::string text;
        OrlenLink want;
    } cases[] = {
        // One leading empty part is dropped, not two.
        {"orlen://channel//netflix", OrlenLink::refused("names more than one path part")},
        {"orlen://channel", OrlenLink::refused("names no channel")},
        {"orlen://channel/", OrlenLink::refused("names no channel")},
        {"orlen://channel/" + a64, OrlenLink::channel(a64)},
        {"orlen://channel/" + a64 + "a", OrlenLink::refused("\"" + a64 + "a\" is not a channel id")},
        {"orlen://channel/netflix?", OrlenLink::refused("carries a query or fragment")},
        {"orlen://channel/netflix#", OrlenLink::refused("carries a query or fragment")},
        {"orlen://auth/return", OrlenLink::refused("unknown destination \"auth\"")},
        {"orlen://auth", OrlenLink::refused("unknown destination \"auth\"")},
        // Scheme and host without regard to case; the id with it.
        {"OrLeN://HOME", OrlenLink::home()},
        {"orlen://LIBRARY/", OrlenLink::library()},
        {"orlen://channel/Netflix", OrlenLink::refused("\"Netflix\" is not a channel id")},
        {"orlen://Dropbox-Auth:1/x?y#z", OrlenLink::notForNavigation("dropbox-auth")},
        // Characters outside the address alphabet are escaped, then refused.
        {"orlen://channel/net flix", OrlenLink::refused("carries escaped characters")},
        {"orlen://channel/net`x`", OrlenLink::refused("carries escaped characters")},
        {"orlen://channel/caf\xc3\xa9", OrlenLink::refused("carries escaped characters")},
        {"orlen://channel/a\"<b>{c}|d\\e^", OrlenLink::refused("carries escaped characters")},
        {"orlen://channel/%zz", OrlenLink::refused("not a URL")},
        {"orlen://user:pw@channel/x", OrlenLink::refused("carries a user, password or port")},
        {"orlen://channel:9/x", OrlenLink::refused("carries a user, password or port")},
        {"orlen:///netflix", OrlenLink::refused("names no destination")},
        {"orlen:home", OrlenLink::refused("names no destination")},
        {"channel/netflix", OrlenLink::refused("not a orlen link")},
        {"https://channel/netflix", OrlenLink::refused("not a orlen link")},
        {"orlen://home/x", OrlenLink::refused("home takes no path")},
    };
    // Verdicts are compared through describe(), so a refusal with the wrong reason fails just as a
    // wrong destination does.
    for (const auto& c : cases) EXPECT_EQ(OrlenLink::parse(c.text).describe(), c.want.describe()) << c.text;
}

// An id has 1 to 64 characters, all lower-case ASCII letters, digits or hyphens, and does not
// begin with a hyphen. A hyphen at the end is fine, as "a-" shows.
TEST(OrlenLink, ChannelIDRule) {
    for (const char* good : {"a", "9", "peacock-nbcsports", "site-1a2b3c4d", "a-"})
        EXPECT_TRUE(OrlenLink::isValidChannelID(good)) << good;
    // The accented case is given as UTF-8 bytes, which keeps it independent of the source file's
    // encoding.
    for (const char* bad : {"", "-a", "A", "a.b", "a_b", "a b", "caf\xc3\xa9", "a/b"})
        EXPECT_FALSE(OrlenLink::isValidChannelID(bad)) << bad;
    EXPECT_FALSE(OrlenLink::isValidChannelID(std::string(65, 'x')));
}
