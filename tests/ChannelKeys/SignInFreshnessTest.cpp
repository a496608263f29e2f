// The shared sign-in cookie rules: the generic name pattern, cookie domains
// matched label by label, when a jar holds a live sign-in and which copy of
// one wins.
#include <gtest/gtest.h>

#include <optional>

#include "ChannelKeys/SignInFreshness.hpp"
#include "ChannelKeysSelftest/SignInFreshnessSelftest.hpp"

namespace orlen {
namespace {

TEST(SignInFreshness, GenericPatternWords) {
    struct Case {
        const char* name;
        bool matches;
    } cases[] = {
        {"SID", true},        {"sid", true},         {"SAPISID", false}, {"sidecar", false},
        {"user_session", true}, {"AUTH_token", true}, {"accountId", true}, {"etp_rt", true},
        {"rt_etp", false},    {"nfvdid", false},     {"OptanonConsent", false}, {"x-LOGIN-state", true},
        {"media-user-token", true},
        // Names beyond printable ASCII go through the pattern itself, with Unicode case folding.
        {"\xc5\xbf" "ession", true},          // a long s folds onto s
        {"my\xc3\xa9" "AUTH", true},
        {"s\xc3\xaf" "d", false},
        {"x\ty", false},
    };
    for (auto& c : cases) EXPECT_EQ(SignInFreshness::matchesGeneric(c.name), c.matches) << c.name;
}

TEST(SignInFreshness, DomainsBelongOnLabelBoundaries) {
    struct Case {
        const char* domain;
        const char* host;
        bool belongs;
    } cases[] = {
        {".netflix.com", "www.netflix.com", true},   // the host lies in the domain
        {"www.netflix.com", "netflix.com", true},    // the domain lies in the host
        {"netflix.com", ".netflix.com", true},
        {"notnetflix.com", "netflix.com", false},    // same letters, no "." boundary
        {"netflix.com", "notnetflix.com", false},
        {".disneyplus.com", "www.netflix.com", false},
        {"Netflix.com", "netflix.com", false},       // case-sensitive
    };
    for (auto& c : cases) EXPECT_EQ(SignInFreshness::belongs(c.domain, c.host), c.belongs) << c.domain << " " << c.host;
    EXPECT_TRUE(SignInFreshness::belongs(".netflix.com", std::set<std::string>{"disneyplus.com", "www.netflix.com"}));
    EXPECT_FALSE(SignInFreshness::belongs(".netflix.com", std::set<std::string>{}));
}

using Stamp = SignInFreshness::Stamp;
constexpr double freshNow = 1'800'000'000;

Stamp freshStamp(std::string name, std::size_t length, std::optional<double> expires) {
    return {std::move(name), ".example.com", length, expires, false};
}

TEST(SignInFreshness, LiveCookieEdges) {
    struct Case {
        const char* what;
        const char* service;
        Stamp stamp;
        bool live;
    } cases[] = {
        {"expiring now", "netflix", freshStamp("NetflixId", 40, freshNow), false},
        {"expiring a second later", "netflix", freshStamp("NetflixId", 40, freshNow + 1), true},
        {"no expiry", "netflix", freshStamp("NetflixId", 40, std::nullopt), true},
        {"known name, 7 characters", "netflix", freshStamp("NetflixId", 7, freshNow + 60), false},
        {"known name, 8 characters", "netflix", freshStamp("NetflixId", 8, freshNow + 60), true},
        {"generic name, 15 characters", "tubi", freshStamp("user_session", 15, freshNow + 60), false},
        {"generic name, 16 characters", "tubi", freshStamp("user_session", 16, freshNow + 60), true},
        {"SID, generic elsewhere", "tubi", freshStamp("SID", 16, freshNow + 60), true},
        {"sid, any letter case", "tubi", freshStamp("sId", 16, freshNow + 60), true},
        {"SAPISID is generic nowhere", "tubi", freshStamp("SAPISID", 40, freshNow + 60), false},
        {"SAPISID is known to YouTube", "youtube", freshStamp("SAPISID", 8, freshNow + 60), true},
        {"a known name of another service", "netflix", freshStamp("sp_dc", 15, freshNow + 60), false},
        {"names are case-sensitive", "netflix", freshStamp("netflixid", 15, freshNow + 60), false},
    };
    for (auto& c : cases) EXPECT_EQ(SignInFreshness::isSession(c.stamp, c.service, freshNow), c.live) << c.what;
    Stamp marker = freshStamp("NetflixId", 40, freshNow + 60);
    marker.tombstone = true;
    EXPECT_FALSE(SignInFreshness::isSession(marker, "netflix", freshNow));
}

TEST(SignInFreshness, TombstonesAreTrimmedAndLowerCased) {
    EXPECT_EQ(SignInFreshness::tombstones().size(), 19u);
    for (const char* value : {"", "  ", " DELETED \n", "Logged-Out", "\u3000null\u00a0", "\"\"", "-", "0"})
        EXPECT_TRUE(SignInFreshness::isTombstone(value)) << value;
    for (const char* value : {"deletedX", "1", "\"", "--", "del eted", "\xff"}) EXPECT_FALSE(SignInFreshness::isTombstone(value)) << value;
    // The stamp keeps the spaces in its length.
    Stamp s = Stamp::of("NetflixId", ".netflix.com", "  DELETED  ", freshNow + 60);
    EXPECT_TRUE(s.tombstone);
    EXPECT_EQ(s.valueLength, 11u);
}

TEST(SignInFreshness, JarFreshnessAndImport) {
    using Decision = SignInFreshness::ImportDecision;
    auto session = [](const std::vector<Stamp>& stamps) { return SignInFreshness::session(stamps, "netflix", freshNow); };
    EXPECT_EQ(session({}), std::nullopt);
    EXPECT_EQ(session({freshStamp("NetflixId", 40, std::nullopt), freshStamp("SecureNetflixId", 40, std::nullopt)}),
              SignInFreshness::undated);
    EXPECT_EQ(session({freshStamp("NetflixId", 40, std::nullopt), freshStamp("SecureNetflixId", 40, freshNow + 5)}), freshNow + 5);
    // Known names present: the generic ones are not read, however live.
    EXPECT_EQ(session({freshStamp("NetflixId", 3, freshNow + 5), freshStamp("auth_token", 40, freshNow + 500)}), std::nullopt);

    const std::vector<Stamp> live = {freshStamp("NetflixId", 40, freshNow + 60)};
    const std::vector<Stamp> dead = {freshStamp("NetflixId", 40, freshNow - 60)};
    EXPECT_EQ(SignInFreshness::importDecision({}, {}, "netflix", freshNow), Decision::copyNotLive);
    EXPECT_EQ(SignInFreshness::importDecision({}, live, "netflix", freshNow), Decision::copyNotLive);
    EXPECT_EQ(SignInFreshness::importDecision(live, dead, "netflix", freshNow), Decision::apply);
    // However much fresher the copy, a live sign-in here is kept.
    EXPECT_EQ(SignInFreshness::importDecision({freshStamp("NetflixId", 40, freshNow + 9e6)}, live, "netflix", freshNow),
              Decision::keepsOwnSignIn);

    for (Decision d : {Decision::apply, Decision::keepsOwnSignIn, Decision::copyNotLive})
        EXPECT_EQ(SignInFreshness::importDecisionNamed(SignInFreshness::rawValue(d)), d);
    EXPECT_EQ(SignInFreshness::rawValue(Decision::keepsOwnSignIn), "keepsOwnSignIn");
    EXPECT_EQ(SignInFreshness::importDecisionNamed("Apply"), std::nullopt);
}

TEST(SignInFreshness, MergeKeepsTheFreshestLiveCopy) {
    struct Rec {
        std::string id, from;
        std::optional<double> session;
    };
    auto id = [](const Rec& r) { return r.id; };
    auto session = [](const Rec& r) { return r.session; };
    auto froms = [](const std::vector<Rec>& records) {
        std::string s;
        for (auto& r : records) s += r.id + "=" + r.from + " ";
        return s;
    };
    const double undated = SignInFreshness::undated;
    // A tie keeps the account's copy, dated or undated; a later account record
    // of the same id replaces an earlier one without comparing.
    std::vector<Rec> account = {{"b", "account", undated}, {"a", "account", 50}, {"a", "account2", 10}};
    std::vector<Rec> mine = {{"a", "mine", 10}, {"b", "mine", undated}, {"c", "mine", std::nullopt}, {"d", "mine", 1e9}};
    EXPECT_EQ(froms(SignInFreshness::merge(account, mine, id, session)), "a=account2 b=account d=mine ");
    mine[0].session = 10.5;
    EXPECT_EQ(froms(SignInFreshness::merge(account, mine, id, session)), "a=mine b=account d=mine ");
    // A dead account copy never survives, nor does anything live on neither side.
    EXPECT_EQ(froms(SignInFreshness::merge(std::vector<Rec>{{"z", "account", std::nullopt}}, {}, id, session)), "");

    EXPECT_FALSE(SignInFreshness::shouldReplace(5, 5));
    EXPECT_TRUE(SignInFreshness::shouldReplace(5.5, 5));
    EXPECT_FALSE(SignInFreshness::shouldApply(5, 1));
}

TEST(SignInFreshness, TableAndSelfTest) {
    auto& table = SignInFreshness::authCookies();
    EXPECT_EQ(table.size(), 14u);
    EXPECT_EQ(table.at("netflix"), (std::vector<std::string>{"NetflixId", "SecureNetflixId"}));
    EXPECT_EQ(table.at("hbomax"), (std::vector<std::string>{"st", "hbo_id", "wbd_session"}));
    EXPECT_FALSE(table.count("tubi"));
    EXPECT_EQ(SignInFreshnessSelftest::selftest(), std::vector<std::string>{});
}

}  // namespace
}  // namespace orlen
