#include "ChannelKeysSelftest/SignInImportSelftest.hpp"

namespace orlen {

namespace {

constexpr double importNow = 1'800'000'000;

SignInBundle::Jar importJar(std::string id, std::string cookieName, double days) {
    return SignInBundle::Jar(std::move(id), {SignInBundle::Cookie(std::move(cookieName), std::string(40, 'v'),
                                                                  ".example.com", "/", true, true,
                                                                  importNow + days * 86'400)});
}

}  // namespace

std::vector<std::string> SignInImportSelftest::selftest() {
    std::vector<std::string> fails;
    auto storeOf = [](const std::string& id) { return id == "marvel" ? std::string("disneyplus") : id; };

    auto folded = canonical({importJar("marvel", "dss_account_token", 30), importJar("disneyplus", "dss_account", 1)},
                            storeOf, importNow);
    if (folded.size() != 1 || folded[0].id != "disneyplus" || folded[0].cookies[0].name != "dss_account")
        fails.push_back("the parent's own jar did not win the fold of its store");

    SignInBundle::Jar bad = importJar("netflix", "NetflixId", 30);
    bad.cookies[0].path.clear();
    if (verdict(bad, {}, importNow) != Verdict::malformed)
        fails.push_back("DECOY: a cookie with an empty path was applied");
    if (verdict(importJar("netflix", "NetflixId", 30), {}, importNow) != Verdict::applied)
        fails.push_back("a live copy over no sign-in was not applied");

    SignInBundle bundle(importNow, "host", {importJar("a", "session_token", 30), importJar("b", "session_token", 30)});
    int applies = 0;
    bool bound = true;
    Outcome outcome;
    run(bundle, [] { return importNow; }, [&] { return bound; },
                      [](const std::string&, auto reply) { reply(std::vector<SignInFreshness::Stamp>{}); },
                      [&](const SignInBundle::Jar&, auto done) {
                          ++applies;
                          bound = false;
                          done();
                      },
                      [&](Outcome o) { outcome = std::move(o); });
    if (applies != 1 || outcome != Outcome{{"a", Verdict::applied}, {"b", Verdict::accountChanged}})
        fails.push_back("a jar was applied after the account changed");
    return fails;
}

}  // namespace orlen
