#include "ChannelKeysSelftest/SignInFreshnessSelftest.hpp"

namespace orlen {

namespace {

using Stamp = SignInFreshness::Stamp;

// Every case is judged at this instant, which is also the base of every expiry.
constexpr double selftestNow = 1'800'000'000;
constexpr double selftestDay = 86'400;

// A 40-character value, no tombstone, expiring `days` after the reference (none: no expiry).
Stamp cookie(std::string name, std::optional<double> days, std::size_t length = 40) {
    std::optional<double> expires;
    if (days) expires = selftestNow + *days * selftestDay;
    return {std::move(name), ".example.com", length, expires, false};
}

std::optional<double> sessionOf(const std::vector<Stamp>& stamps, std::string_view service) {
    return SignInFreshness::session(stamps, service, selftestNow);
}

struct MergeRecord {
    std::string id;
    std::string from;
    std::optional<double> session;
};

std::string keptFrom(const std::vector<MergeRecord>& records) {
    std::string text = "[";
    for (std::size_t i = 0; i < records.size(); ++i)
        text += (i ? ", \"" : "\"") + records[i].id + "\": \"" + records[i].from + "\"";
    return text + "]";
}

}  // namespace

std::vector<std::string> SignInFreshnessSelftest::selftest() {
    std::vector<std::string> fails;
    auto check = [&](bool holds, const std::string& line) {
        if (!holds) fails.push_back(line);
    };
    const std::vector<Stamp> netflixLive = {cookie("NetflixId", 365), cookie("nfvdid", 365)};
    const std::optional<double> live = sessionOf(netflixLive, "netflix");
    const std::optional<double> older = sessionOf({cookie("NetflixId", 20)}, "netflix");

    check(!sessionOf({cookie("nfvdid", 365), cookie("OptanonConsent", 300)}, "netflix"),
          "DECOY: tracking cookies read as a Netflix sign-in");
    check(live.has_value(), "a Netflix session cookie was not read as a sign-in");
    check(sessionOf({cookie("sp_dc", std::nullopt)}, "spotify") == undated, "an undated session was not undated");
    check(!sessionOf({cookie("my_session", 30, 8)}, "unknown"), "DECOY: a short value read as a token");
    check(sessionOf({cookie("my_session", 30)}, "unknown").has_value(), "the generic pattern missed a session");
    check(!shouldReplace(std::nullopt, live), "DECOY: a signed-out copy replaced a live sign-in");
    check(!shouldReplace(older, live), "DECOY: an older session replaced a newer one");
    check(shouldReplace(live, std::nullopt), "a sign-in did not fill an empty service");
    check(shouldReplace(live, older), "a newer session did not replace an older one");
    check(!shouldApply(live, older), "DECOY: a copy replaced this device's own sign-in");
    check(!shouldApply(std::nullopt, std::nullopt), "DECOY: a signed-out copy was applied");
    check(shouldApply(older, std::nullopt), "a copy did not fill a signed-out service");

    auto at = [](double days) { return std::optional<double>(selftestNow + days * selftestDay); };
    const std::vector<MergeRecord> first = {
        {"netflix", "first", at(300)}, {"hbomax", "first", at(100)}, {"peacock", "first", at(10)}};
    const std::vector<MergeRecord> second = {{"netflix", "second", at(20)},
                                             {"peacock", "second", at(200)},
                                             {"hbomax", "second", std::nullopt},
                                             {"tubi", "second", std::nullopt}};
    auto idOf = [](const MergeRecord& r) { return r.id; };
    auto sessionOfRecord = [](const MergeRecord& r) { return r.session; };
    auto merged = merge(first, second, idOf, sessionOfRecord);
    check(keptFrom(merged) == R"(["hbomax": "first", "netflix": "first", "peacock": "second"])",
          "the merge kept " + keptFrom(merged) + ", not the freshest live copy of each service");
    check(keptFrom(merge(first, first, idOf, sessionOfRecord)) ==
              R"(["hbomax": "first", "netflix": "first", "peacock": "first"])",
          "a round trip of the same copy changed it");

    check(belongs(".netflix.com", std::set<std::string>{"www.netflix.com"}) &&
              !belongs(".netflix.com", std::set<std::string>{"disneyplus.com"}),
          "cookie domains matched wrongly");
    check(!sessionOf({cookie("NetflixId", -1)}, "netflix"), "DECOY: an expired session read as a sign-in");
    const Stamp cleared = Stamp::of("NetflixId", ".netflix.com", "deleted", selftestNow + selftestDay);
    check(!sessionOf({cleared}, "netflix"), "DECOY: a cleared NetflixId=deleted read as a sign-in");
    check(!sessionOf({cookie("NetflixId", 30, 3)}, "netflix"), "DECOY: a 3-character NetflixId read as a sign-in");
    check(sessionOf({cookie("NetflixId", 30)}, "netflix").has_value(), "control: a live NetflixId was not read");
    check(importDecision(netflixLive, {cookie("NetflixId", -5)}, "netflix", selftestNow) == ImportDecision::apply,
          "a live copy did not fill a service whose own session had expired");
    check(importDecision({cookie("NetflixId", -5)}, {}, "netflix", selftestNow) == ImportDecision::copyNotLive,
          "DECOY: an expired copy was applied");
    check(!sessionOf({cleared, cookie("user-token", 30)}, "netflix"), "DECOY: a generic cookie outvoted NetflixId=deleted");
    check(!sessionOf({cookie("NetflixId", -1), cookie("auth_session", 30)}, "netflix"),
          "DECOY: a generic cookie outvoted an expired NetflixId");
    check(sessionOf({cookie("user-token", 30)}, "netflix").has_value(),
          "control: a jar with no known name lost its generic second chance");

    // The tables the rules stand on.
    check(matchesGeneric("SID") && !matchesGeneric("SAPISID") && matchesGeneric("etp_rt") &&
              !matchesGeneric("nfvdid") && !matchesGeneric("OptanonConsent"),
          "the generic sign-in pattern matched wrongly");
    check(authCookies().size() == 14, "the sign-in cookie table lost a service");
    return fails;
}

}  // namespace orlen
