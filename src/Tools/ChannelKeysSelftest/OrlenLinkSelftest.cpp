/*
 * Checks the link parser against links it must read in a given way and links it must refuse, then
 * checks that the URLs built by the same class parse back to the place they stand for. Each
 * mismatch adds one line that shows what the parser made of the text. A link has three outcomes
 * here: a place to open, a known link that is not for navigation, or a refusal.
 */
#include "ChannelKeysSelftest/OrlenLinkSelftest.hpp"

namespace orlen {

std::vector<std::string> OrlenLinkSelftest::selftest() {
    std::vector<std::string> failures;
    // Scheme and host match in any letter case, and one trailing slash is allowed. A well-formed
    // channel id is enough: the parser accepts one that names no real channel.
    const std::pair<const char*, OrlenLink> accepted[] = {
        {"orlen://channel/netflix", channel("netflix")},
        {"orlen://channel/applemusic", channel("applemusic")},
        {"orlen://channel/peacock-nbcsports", channel("peacock-nbcsports")},
        {"orlen://channel/site-1a2b3c4d", channel("site-1a2b3c4d")},
        {"orlen://channel/spotify/", channel("spotify")},
        {"ORLEN://Channel/netflix", channel("netflix")},
        {"orlen://channel/not-a-real-channel", channel("not-a-real-channel")},
        {"orlen://home", home()},
        {"orlen://home/", home()},
        {"orlen://library", library()},
        {"orlen://dropbox-auth?code=x&state=y", notForNavigation("dropbox-auth")},
        {"orlen://pair?u=https%3A%2F%2F192.168.1.20%3A8443&c=482913", notForNavigation("pair")},
        {"orlen://show/1", notForNavigation("show")},
    };
    for (const auto& [text, wanted] : accepted) {
        auto got = parse(std::string_view(text));
        if (got != wanted)
            failures.push_back("link: " + std::string(text) + " read as " + got.describe() + ", wanted " +
                               wanted.describe());
    }
    // The id itself is strict: capitals, a leading hyphen, percent escapes, a query or a fragment
    // refuse the link, and so does a length of 65.
    const std::string decoys[] = {
        "orlen://channel/../x",
        "orlen://channel/..",
        "orlen://channel/netflix;rm",
        "orlen://channel/netflix%2F..%2Fx",
        "orlen://channel/%2e%2e",
        "orlen://channel/Netflix",
        "orlen://channel/-netflix",
        "orlen://channel/net flix",
        "orlen://channel/netflix/extra",
        "orlen://channel",
        "orlen://channel/",
        "orlen://channel/netflix?x=1",
        "orlen://channel/netflix#top",
        "orlen://user@channel/netflix",
        "orlen://channel:9/netflix",
        "orlen://home/x",
        "orlen://library/../channel",
        "orlen://settings",
        "orlen:///netflix",
        "https://channel/netflix",
        "orlen://channel/" + std::string(65, 'a'),
        "orlen://channel/$(rm)",
        "orlen://channel/net`x`",
    };
    for (const auto& text : decoys) {
        auto got = parse(std::string_view(text));
        // Only a refusal passes. A decoy read as not for navigation is a failure as well.
        if (got.kind != Kind::refused) failures.push_back("link: decoy " + text + " was accepted as " + got.describe());
    }
    if (parse(std::string_view(channelURL("youtubemusic"))) != channel("youtubemusic"))
        failures.push_back("link: channelURL does not round trip");
    if (parse(std::string_view(homeURL)) != home() || parse(std::string_view(libraryURL)) != library())
        failures.push_back("link: place URLs do not round trip");
    return failures;
}

}  // namespace orlen
