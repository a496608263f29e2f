// The sign-in bundle's JSON form as the household's other computers write and
// read it, and what a jar's cookies say about its sign-in.
#include <gtest/gtest.h>

#include "ChannelKeys/SignInBundle.hpp"
#include "ChannelKeysSelftest/SignInBundleSelftest.hpp"
#include "Core/Json.hpp"

namespace orlen {
namespace {

using Cookie = SignInBundle::Cookie;
using Jar = SignInBundle::Jar;

Cookie plainCookie(std::string name, std::string value) {
    return {std::move(name), std::move(value), ".example.com", "/", false, false, std::nullopt, std::nullopt};
}

// A bundle as another computer's encoder writes it: "/" escaped, whole times
// without a fraction, keys in its own order.
constexpr const char* foreignBundle =
    R"({"channels":[{"cookies":[{"domain":".netflix.com","expires":788918400,"httpOnly":true,"name":"NetflixId",)"
    R"("path":"\/","sameSite":"lax","secure":true,"value":"v%3D2%26ct%3DBQAOAAEBEM"},{"domain":"www.netflix.com",)"
    R"("httpOnly":false,"name":"nfvdid","path":"\/","secure":false,"value":"BQFmAAEBEP"}],"host":"www.netflix.com",)"
    R"("id":"netflix","websiteData":"AAEC\/w=="}],"exportedAt":757382400.125,"fromHost":"Living room","version":1})";

// The bundle of a text, or none with the reason in `why`.
std::optional<SignInBundle> readBundle(std::string_view text, std::string* why = nullptr) {
    try {
        return SignInBundle::decode(text);
    } catch (const SignInBundle::DecodeError& e) {
        if (why) *why = e.what();
        return std::nullopt;
    }
}

TEST(SignInBundle, ReadsTheOtherComputersForm) {
    std::string why;
    auto bundle = readBundle(foreignBundle, &why);
    ASSERT_TRUE(bundle) << why;
    EXPECT_EQ(bundle->version, 1);
    EXPECT_EQ(bundle->exportedAt, 1'735'689'600.125);  // 2025-01-01 00:00:00.125 UTC
    EXPECT_EQ(bundle->fromHost, "Living room");
    ASSERT_EQ(bundle->channels.size(), 1u);
    const Jar& jar = bundle->channels[0];
    EXPECT_EQ(jar.websiteData, (Bytes{0, 1, 2, 255}));
    EXPECT_EQ(jar.host, "www.netflix.com");
    ASSERT_EQ(jar.cookies.size(), 2u);
    EXPECT_EQ(jar.cookies[0], (Cookie{"NetflixId", "v%3D2%26ct%3DBQAOAAEBEM", ".netflix.com", "/", true, true,
                                      1'767'225'600.0, "lax"}));  // 2026-01-01 UTC
    EXPECT_EQ(jar.cookies[1].expires, std::nullopt);
    EXPECT_EQ(jar.cookies[1].sameSite, std::nullopt);
    // Live until its expiry, judged by the known name.
    EXPECT_EQ(jar.session(1'767'225'599), 1'767'225'600.0);
    EXPECT_EQ(jar.session(1'767'225'600), std::nullopt);

    // Written again, the same values come back, under the same members.
    std::string again = bundle->encode();
    EXPECT_EQ(readBundle(again), bundle);
    EXPECT_EQ(json::parse(again), json::parse(foreignBundle));
}

TEST(SignInBundle, WritesVersionOneWithoutNulls) {
    SignInBundle made(1'700'000'000.75, "Den", {Jar{"tubi", {plainCookie("a", "b")}}});
    EXPECT_EQ(made.version, 1);
    EXPECT_EQ(made.encode(), R"({"channels":[{"cookies":[{"domain":".example.com","httpOnly":false,"name":"a","path":"/",)"
                     R"("secure":false,"value":"b"}],"id":"tubi"}],"exportedAt":721692800.75,"fromHost":"Den",)"
                     R"("version":1})");
    // A text that is not UTF-8, or a time that is not finite, has no JSON form.
    SignInBundle bad = made;
    bad.channels[0].cookies[0].value = "\xff";
    EXPECT_THROW(bad.encode(), std::invalid_argument);
    bad = made;
    bad.exportedAt = std::numeric_limits<double>::infinity();
    EXPECT_THROW(bad.encode(), std::invalid_argument);
}

TEST(SignInBundle, ReadsAnyVersionIgnoresUnknownMembersAndTakesNullAsAbsent) {
    std::string why;
    auto bundle = readBundle(
        R"({"version":7,"exportedAt":0,"fromHost":"","later":{"x":[null]},"channels":[{"id":"a","cookies":[],)"
        R"("websiteData":null,"host":null,"colour":"red"}]})",
        &why);
    ASSERT_TRUE(bundle) << why;
    EXPECT_EQ(bundle->version, 7);
    EXPECT_EQ(bundle->exportedAt, SignInBundle::referenceEpoch);
    EXPECT_EQ(bundle->channels[0], (Jar{"a", {}, std::nullopt, std::nullopt}));
    EXPECT_TRUE(bundle->channels[0].stamps().empty());
    // A whole number written as a double is still the version.
    EXPECT_EQ(SignInBundle::decode(R"({"version":2.0,"exportedAt":0,"fromHost":"","channels":[]})").version, 2);
}

TEST(SignInBundle, AnyMissingOrMistypedMemberFailsTheWholeBundle) {
    const std::string cookie = R"({"name":"n","value":"v","domain":"d","path":"/","secure":true,"httpOnly":false})";
    auto with = [&](std::string cookieText, std::string rest = R"("version":1,"exportedAt":0,"fromHost":"h")") {
        return "{" + rest + R"(,"channels":[{"id":"a","cookies":[)" + cookie + "]},{\"id\":\"b\",\"cookies\":[" +
               cookieText + "]}]}";
    };
    ASSERT_TRUE(readBundle(with(cookie)));
    struct Case {
        std::string text, why;
    } cases[] = {
        {with(R"({"name":"n","value":"v","domain":"d","path":"/","httpOnly":false})"), "\"secure\" is missing"},
        {with(R"({"name":"n","value":"v","domain":"d","path":"/","secure":1,"httpOnly":false})"), "\"secure\" is not true or false"},
        {with(R"({"name":"n","value":"v","domain":"d","path":"/","secure":true,"httpOnly":false,"expires":"soon"})"),
         "\"expires\" is not a number"},
        {with(R"({"name":"n","value":null,"domain":"d","path":"/","secure":true,"httpOnly":false})"), "\"value\" is not a text"},
        {with(R"({"name":"n","value":"v","domain":"d","path":"/","secure":true,"httpOnly":false,"sameSite":1})"),
         "\"sameSite\" is not a text"},
        {with(cookie, R"("version":"1","exportedAt":0,"fromHost":"h")"), "\"version\" is not an integer"},
        {with(cookie, R"("version":1.5,"exportedAt":0,"fromHost":"h")"), "\"version\" is not an integer"},
        {with(cookie, R"("version":1,"fromHost":"h")"), "\"exportedAt\" is missing"},
        {with("7"), "\"channels\"[1] \"cookies\"[0] is not an object"},
        {R"({"version":1,"exportedAt":0,"fromHost":"h","channels":{}})", "\"channels\" is not a list"},
        {R"({"version":1,"exportedAt":0,"fromHost":"h","channels":[{"id":"a","cookies":[],"websiteData":"AA="}]})",
         "\"websiteData\" is not base64"},
        {R"([1])", "the bundle is not an object"},
        {R"({"version":1,)", "not JSON"},
    };
    for (auto& c : cases) {
        std::string why;
        ASSERT_FALSE(readBundle(c.text, &why)) << c.text;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

TEST(SignInBundle, StampsMeasureCharactersAndFindMarkers) {
    Jar jar{"netflix",
            {plainCookie("NetflixId", " DELETED "), plainCookie("NetflixId", "deletedX"),
             plainCookie("n", "e\xcc\x81\xf0\x9f\x87\xab\xf0\x9f\x87\xb7")}};  // é as two code points, a flag as two
    jar.cookies[1].expires = 1'900'000'000;
    auto stamps = jar.stamps();
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_EQ(stamps[0], (SignInFreshness::Stamp{"NetflixId", ".example.com", 9, std::nullopt, true}));
    EXPECT_EQ(stamps[1], (SignInFreshness::Stamp{"NetflixId", ".example.com", 8, 1'900'000'000.0, false}));
    EXPECT_EQ(stamps[2].valueLength, 2u);
    EXPECT_EQ(jar.session(1'800'000'000), 1'900'000'000.0);
}

TEST(SignInBundle, AJarsSessionIsTheRuleOverItsStamps) {
    // Jars of every kind: known names live and dead, generic names long and
    // short, markers, no expiry; each judged at several instants.
    const char* names[] = {"NetflixId", "SecureNetflixId", "SID", "sid", "SAPISID", "user_session", "nfvdid", "etp_rt"};
    const char* values[] = {"", "deleted", "1234567", "12345678", "123456789012345", "1234567890123456", " DELETED "};
    for (const char* service : {"netflix", "youtube", "crunchyroll", "tubi"}) {
        for (int seed = 0; seed < 60; ++seed) {
            Jar jar(service, {});
            for (int i = 0; i < 1 + seed % 5; ++i) {
                Cookie c = plainCookie(names[(seed * 7 + i * 3) % 8], values[(seed + i * 5) % 7]);
                if ((seed + i) % 3) c.expires = 1'800'000'000 + ((seed * 13 + i) % 7 - 3) * 100.0;
                jar.cookies.push_back(c);
            }
            for (double now : {1'799'999'700.0, 1'800'000'000.0, 1'800'000'300.0})
                EXPECT_EQ(jar.session(now), SignInFreshness::session(jar.stamps(), service, now)) << service << seed;
        }
    }
}

TEST(SignInBundle, WellFormedCookies) {
    struct Case {
        Cookie cookie;
        bool wellFormed;
    } cases[] = {
        {plainCookie("n", ""), true},
        {plainCookie("", "v"), false},
        {plainCookie("a b", "v"), false},
        {plainCookie("a=b", "v"), false},
        {plainCookie("a;b", "v"), false},
        {plainCookie("a\tb", "v"), true},
        {Cookie{"n", "v", "", "/", false, false, {}, {}}, false},
        {Cookie{"n", "v", "d", "", false, false, {}, {}}, false},
        {plainCookie(std::string("n\0x", 3), "v"), false},   // a C string would cut it short
        {plainCookie("n", std::string("v\0x", 3)), false},
        {plainCookie("n", "\xc3\x28"), false},                // not UTF-8
        {Cookie{"n", "v", "d", "/", true, true, 2e9, std::string("La\0x", 4)}, false},
        {Cookie{"n", "v", "d", "/", true, true, 2e9, "strict"}, true},
    };
    for (auto& c : cases) EXPECT_EQ(c.cookie.isWellFormed(), c.wellFormed) << c.cookie.name << "=" << c.cookie.value;
}

TEST(SignInBundle, SelfTest) { EXPECT_EQ(SignInBundleSelftest::selftest(), std::vector<std::string>{}); }

}  // namespace
}  // namespace orlen
