#include "ChannelKeysSelftest/SignInBundleSelftest.hpp"

namespace orlen {

namespace {

SignInBundle::Cookie bundleCookie(std::string name, std::string value) {
    return {std::move(name), std::move(value), ".example.com", "/", true, true, std::nullopt, std::nullopt};
}

}  // namespace

std::vector<std::string> SignInBundleSelftest::selftest() {
    std::vector<std::string> fails;
    SignInBundle::Cookie dated = bundleCookie("NetflixId", "v%3D2%26ct%3DBQAOAAEBEM");
    dated.expires = referenceEpoch + 800'000'000.25;
    dated.sameSite = "lax";
    SignInBundle made(referenceEpoch + 0.5, "Living room",
                      {Jar{"netflix", {dated, bundleCookie("nfvdid", "x")}, Bytes{1, 2, 3}, "www.netflix.com"},
                       Jar{"tubi", {}}});
    auto read = [](std::string_view text) -> std::optional<SignInBundle> {
        try {
            return SignInBundle::decode(text);
        } catch (const DecodeError&) {
            return std::nullopt;
        }
    };
    const std::string text = made.encode();
    if (read(text) != made) fails.push_back("a bundle did not survive its JSON form");
    if (text.find("\"exportedAt\":0.5") == std::string::npos || text.find("\"expires\":800000000.25") == std::string::npos)
        fails.push_back("times were not written as seconds since 2001");
    if (text.find("null") != std::string::npos || text.find("\"version\":1") == std::string::npos)
        fails.push_back("a bundle made here was not version 1 without nulls");

    auto later = read(R"({"version":7,"exportedAt":1.5,"fromHost":"Den","future":[1],"channels":[{"id":"a","cookies":[]}]})");
    if (!later || later->version != 7 || later->channels.size() != 1 || later->channels[0].websiteData)
        fails.push_back("a bundle of another version, with a member unknown here, was not read as it stands");
    if (read(R"({"version":1,"exportedAt":0,"fromHost":"Den","channels":[{"id":"a","cookies":[)"
             R"({"name":"n","value":"v","domain":"d","path":"/","httpOnly":false}]}]})"))
        fails.push_back("DECOY: a cookie without \"secure\" was read");

    Jar markers{"netflix", {bundleCookie("NetflixId", " DELETED "), bundleCookie("NetflixId", "deletedX"),
                            bundleCookie("n", "e\xcc\x81\xf0\x9f\x87\xab\xf0\x9f\x87\xb7")}};
    auto stamps = markers.stamps();
    if (!stamps[0].tombstone || stamps[1].tombstone || stamps[0].valueLength != 9)
        fails.push_back("a deletion marker was misread");
    if (stamps[2].valueLength != 2) fails.push_back("a value's length was not counted in user-perceived characters");

    if (!bundleCookie("n", "").isWellFormed() || bundleCookie("a=b", "v").isWellFormed() ||
        bundleCookie("a b", "v").isWellFormed() || bundleCookie("", "v").isWellFormed() ||
        bundleCookie(std::string("a\0b", 3), "v").isWellFormed())
        fails.push_back("a cookie's form was judged wrongly");
    return fails;
}

}  // namespace orlen
