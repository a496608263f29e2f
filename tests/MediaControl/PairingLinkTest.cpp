// The pairing link: building, writing and reading back.
#include <gtest/gtest.h>

#include "MediaControl/PairingLink.hpp"

namespace orlen {
namespace {

// make gives a link only for an http or https address with a host, scheme in any case, and a code
// of six ASCII digits. Six full-width digits are 18 bytes and fail. "12345\r\n" fails although it
// has six user-perceived characters, so the code must be checked digit by digit and not by
// character count.
TEST(PairingLink, BuildsOnlyWithAWebAddressAndSixAsciiDigits) {
    struct Case {
        const char* url;
        const char* code;
        bool ok;
    };
    const Case cases[] = {
        {"https://192.168.1.20:7001", "042517", true},
        {"HTTP://mac.local:7001", "000000", true},
        {"https://[fe80::1]:7001/", "999999", true},
        {"file:///etc/passwd", "123456", false},
        {"ftp://mac.local/", "123456", false},
        {"https:mac.local", "123456", false},        // no host
        {"https://", "123456", false},
        {"mac.local:7001", "123456", false},         // "mac.local" is taken as the scheme
        {"//mac.local:7001", "123456", false},       // no scheme
        {"https://mac local:7001", "123456", false}, // a space cannot be in a URL
        {"https://mac.local:70a1", "123456", false},
        {"https://mac.local:7001", "12345", false},
        {"https://mac.local:7001", "1234567", false},
        {"https://mac.local:7001", "12345a", false},
        {"https://mac.local:7001", "\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94\xEF\xBC\x95\xEF\xBC\x96", false},  // full-width
        {"https://mac.local:7001", "12345\r\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PairingLink::make("Mac", c.url, c.code).has_value(), c.ok) << c.url << " " << c.code;
}

// The items come in the order u, c, n. A raw "&" in the name would end the item, and "+" is read
// as a space by some form decoders, so both are escaped, and a space becomes %20. The ":" and "/"
// of the address stay as they are.
TEST(PairingLink, WritesAQueryOfThreeEncodedItems) {
    auto link = PairingLink::make("Anna's Mac & TV+1", "https://192.168.1.20:7001", "042517");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->url(), "orlen://pair?u=https://192.168.1.20:7001&c=042517&n=Anna%27s%20Mac%20%26%20TV%2B1");
    // An empty name is still written as "n=". Without the "=" the reader would put the host in its
    // place, and the link would not read back equal.
    auto empty = PairingLink::make("", "https://h:1", "000000");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->url(), "orlen://pair?u=https://h:1&c=000000&n=");
}

// The names hold the characters that structure a URL (& = # % ? /), and the address has a query of
// its own, so a missing escape would cut or split a value on the way back.
TEST(PairingLink, ReadsBackWhatItWrites) {
    for (const char* name : {"Living room", "", "Wohnzimmer \xC3\xBC / 2 = ok?", "a&b=c#d%e"}) {
        auto link = PairingLink::make(name, "https://192.168.1.20:7001/x?y=1", "004200");
        ASSERT_TRUE(link) << name;
        EXPECT_EQ(PairingLink::fromURL(link->url()), link) << link->url();
        // fromString trims white space at both ends, as pasted or scanned text may carry it. A
        // space inside the link is still refused.
        EXPECT_EQ(PairingLink::fromString("  " + link->url() + "\r\n"), link);
    }
}

// The fingerprint is added to a finished link and written last, as f; links without one have no f
// item. It takes part in equality, so reading has to restore it.
TEST(PairingLink, CarriesTheCertificateFingerprint) {
    const std::string f(64, 'a');
    auto link = PairingLink::make("TV", "https://192.168.1.20:7001", "042517")->withFingerprint(f);
    EXPECT_EQ(link.url(), "orlen://pair?u=https://192.168.1.20:7001&c=042517&n=TV&f=" + f);
    auto read = PairingLink::fromURL(link.url());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fingerprint(), f);
    EXPECT_EQ(*read, link);
    // The rest of this link is valid, so the broken escape in f alone makes the whole link
    // unreadable; it is not dropped as if f were absent.
    EXPECT_TRUE(PairingLink::fromURL("orlen://pair?u=https://h:1&c=000000&n=&f=%zz") == std::nullopt);
}

TEST(PairingLink, ReadingRules) {
    struct Case {
        const char* what;
        const char* text;
        std::optional<std::tuple<std::string, std::string, std::string>> expected;  // name, url, code
    };
    const Case cases[] = {
        {"no n: the host is the name", "orlen://pair?u=https%3A%2F%2Fmac.local%3A7001&c=123456",
         std::tuple{"mac.local", "https://mac.local:7001", "123456"}},
        {"first c wins", "orlen://pair?c=111111&u=https://h:1&c=222222&n=M", std::tuple{"M", "https://h:1", "111111"}},
        {"capitals in scheme and host", "ORLEN://PAIR?u=https://h:1&c=123456&n=M", std::tuple{"M", "https://h:1", "123456"}},
        {"unknown items are ignored", "orlen://pair?x=1&u=https://h:1&c=123456&n=M&u=ftp://x", std::tuple{"M", "https://h:1", "123456"}},
        {"empty n is a name", "orlen://pair?u=https://h:1&c=123456&n=", std::tuple{"", "https://h:1", "123456"}},
        {"n without value falls back to the host", "orlen://pair?u=https://h:1&c=123456&n", std::tuple{"h", "https://h:1", "123456"}},
        {"plus is not a space", "orlen://pair?u=https://h:1&c=123456&n=a+b", std::tuple{"a+b", "https://h:1", "123456"}},
        {"wrong scheme", "https://pair?u=https://h:1&c=123456", std::nullopt},
        {"wrong host", "orlen://pairing?u=https://h:1&c=123456", std::nullopt},
        {"no query", "orlen://pair", std::nullopt},
        {"empty query", "orlen://pair?", std::nullopt},
        {"no u", "orlen://pair?c=123456&n=M", std::nullopt},
        {"u without value", "orlen://pair?u&c=123456", std::nullopt},
        {"names are case-sensitive", "orlen://pair?U=https://h:1&C=123456", std::nullopt},
        {"u not a web address", "orlen://pair?u=file:///etc/passwd&c=123456", std::nullopt},
        {"u without host", "orlen://pair?u=https:h&c=123456", std::nullopt},
        {"no c", "orlen://pair?u=https://h:1&n=M", std::nullopt},
        {"five digits", "orlen://pair?u=https://h:1&c=12345", std::nullopt},
        {"broken escape", "orlen://pair?u=https://h:1&c=123456&n=%zz", std::nullopt},
        {"escape of bytes that are not UTF-8", "orlen://pair?u=https://h:1&c=123456&n=%ff", std::nullopt},
        {"a space inside", "orlen://pair?u=https://h:1&c=123456&n=a b", std::nullopt},
        {"empty text", "", std::nullopt},
    };
    for (const auto& c : cases) {
        // The checks on name, address and code do not print the link, so this label is what
        // identifies the failing row.
        SCOPED_TRACE(c.what);
        auto link = PairingLink::fromString(c.text);
        ASSERT_EQ(link.has_value(), c.expected.has_value()) << c.text;
        // The assertion above has shown that both optionals agree, so past this point c.expected
        // holds a value and can be dereferenced.
        if (!link) continue;
        EXPECT_EQ(link->macName(), std::get<0>(*c.expected));
        EXPECT_EQ(link->controlURL(), std::get<1>(*c.expected));
        EXPECT_EQ(link->code(), std::get<2>(*c.expected));
    }
}

}  // namespace
}  // namespace orlen
