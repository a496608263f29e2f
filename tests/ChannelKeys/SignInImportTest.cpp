// The import rules: the fold of a bundle's jars to one per store, the verdict
// on one jar, and the walk through a bundle that stops once the account
// binding is gone.
#include <gtest/gtest.h>

#include <set>

#include "ChannelKeys/SignInImport.hpp"
#include "ChannelKeysSelftest/SignInImportSelftest.hpp"

namespace orlen {
namespace {

using Verdict = SignInImport::Verdict;
using Jar = SignInBundle::Jar;
constexpr double kNow = 1'800'000'000;
constexpr double kDay = 86'400;

// A jar whose one generic sign-in cookie expires `days` from now (none: no cookie at all).
Jar jar(std::string id, std::optional<double> days, std::string tag = "") {
    std::vector<SignInBundle::Cookie> cookies;
    if (days) cookies.emplace_back("session_token", std::string(32, 'v') + tag, ".example.com", "/", true, true,
                                   kNow + *days * kDay);
    return Jar(std::move(id), std::move(cookies));
}

std::string hubsToParent(const std::string& id) { return id.rfind("hub", 0) == 0 ? std::string("parent") : id; }

TEST(SignInImport, CanonicalFoldsEachStoreToOneJar) {
    struct Case {
        const char* what;
        std::vector<Jar> jars;
        std::vector<std::pair<std::string, std::string>> kept;  // (id, tag of the cookie that won; "" without cookie)
    } cases[] = {
        {"the parent's own jar wins whatever the order and the sessions",
         {jar("hubA", 300, "A"), jar("parent", 1, "P"), jar("hubB", 900, "B")}, {{"parent", "P"}}},
        {"the later of two hub sessions wins", {jar("hubA", 10, "A"), jar("hubB", 20, "B")}, {{"parent", "B"}}},
        {"on a tie the first stays", {jar("hubA", 10, "A"), jar("hubB", 10, "B")}, {{"parent", "A"}}},
        {"with no session at all the first stays", {jar("hubA", std::nullopt), jar("hubB", std::nullopt, "B")},
         {{"parent", ""}}},
        {"a later exact jar replaces an earlier one", {jar("parent", 30, "1"), jar("parent", 1, "2")}, {{"parent", "2"}}},
        {"keys keep the order they first appeared in; own ids unchanged",
         {jar("netflix", 3, "N"), jar("hubA", 3, "A"), jar("youtube", 3, "Y")},
         {{"netflix", "N"}, {"parent", "A"}, {"youtube", "Y"}}},
    };
    for (auto& c : cases) {
        auto out = SignInImport::canonical(c.jars, hubsToParent, kNow);
        std::vector<std::pair<std::string, std::string>> kept;
        for (auto& j : out) kept.emplace_back(j.id, j.cookies.empty() ? "" : j.cookies[0].value.substr(32));
        EXPECT_EQ(kept, c.kept) << c.what;
    }
}

TEST(SignInImport, VerdictOfOneJar) {
    Jar emptyPath = jar("netflix", 30);
    emptyPath.cookies[0].path.clear();
    struct Case {
        const char* what;
        Jar jar;
        std::vector<SignInFreshness::Stamp> existing;
        Verdict verdict;
    } cases[] = {
        {"a live copy over nothing", jar("site-1", 30), {}, Verdict::applied},
        {"a live sign-in here is kept", jar("site-1", 30),
         {SignInFreshness::Stamp::of("session_token", ".example.com", std::string(32, 'x'), kNow + kDay)},
         Verdict::keepsOwnSignIn},
        {"an expired copy is not live", jar("site-1", -1), {}, Verdict::copyNotLive},
        {"a cookie with an empty path", emptyPath, {}, Verdict::malformed},
    };
    for (auto& c : cases) EXPECT_EQ(SignInImport::verdict(c.jar, c.existing, kNow), c.verdict) << c.what;
    EXPECT_EQ(SignInImport::verdictNamed("keepsOwnSignIn"), Verdict::keepsOwnSignIn);
    EXPECT_EQ(SignInImport::verdictNamed("applied "), std::nullopt);
}

// A run over `jars` with `existing` answering from a table (absent: unreadable)
// and the binding going after `boundFor` questions; what was applied and the outcome.
struct Walk {
    std::vector<std::string> applied;
    std::optional<SignInImport::Outcome> outcome;
    int boundAsked = 0;
};

Walk walk(std::vector<Jar> jars, std::function<bool(int asked, const std::vector<std::string>& applied)> bound,
          std::set<std::string> unreadable = {}) {
    Walk w;
    SignInBundle bundle(kNow, "host", std::move(jars));
    SignInImport::run(bundle, [] { return kNow; },
                               [&] { return bound(++w.boundAsked, w.applied); },
                               [&](const std::string& id, auto reply) {
                                   if (unreadable.count(id)) return reply(std::nullopt);
                                   reply(std::vector<SignInFreshness::Stamp>{});
                               },
                               [&](const Jar& j, std::function<void()> done) {
                                   w.applied.push_back(j.id);
                                   done();
                               },
                               [&](SignInImport::Outcome o) {
                                   EXPECT_FALSE(w.outcome) << "done came twice";
                                   w.outcome = std::move(o);
                               });
    return w;
}

TEST(SignInImport, RunWalksJarsInOrderAndStopsWhenTheBindingGoes) {
    auto always = [](int, const std::vector<std::string>&) { return true; };
    Jar emptyPath = jar("c", 30);
    emptyPath.cookies[0].path.clear();

    Walk gone = walk({jar("a", 30), jar("b", 30), jar("c", 30)},
                     [](int, const std::vector<std::string>& applied) { return applied.empty(); });
    EXPECT_EQ(gone.applied, std::vector<std::string>{"a"});
    EXPECT_EQ(*gone.outcome, (SignInImport::Outcome{{"a", Verdict::applied}, {"b", Verdict::accountChanged},
                                                     {"c", Verdict::accountChanged}}));

    Walk unreadable = walk({jar("a", 30), jar("b", 30), jar("c", -1)}, always, {"b"});
    EXPECT_EQ(*unreadable.outcome, (SignInImport::Outcome{{"a", Verdict::applied}, {"b", Verdict::unreadable},
                                                           {"c", Verdict::copyNotLive}}));

    Walk malformed = walk({emptyPath}, always);
    EXPECT_TRUE(malformed.applied.empty());
    EXPECT_EQ(*malformed.outcome, (SignInImport::Outcome{{"c", Verdict::malformed}}));

    // Bound when the jar is taken and when its stamps come, gone just before it would be applied.
    Walk lastMoment = walk({jar("a", 30)}, [](int asked, const std::vector<std::string>&) { return asked < 3; });
    EXPECT_TRUE(lastMoment.applied.empty());
    EXPECT_EQ(*lastMoment.outcome, (SignInImport::Outcome{{"a", Verdict::accountChanged}}));

    Walk empty = walk({}, always);
    EXPECT_EQ(*empty.outcome, SignInImport::Outcome{});
    EXPECT_EQ(empty.boundAsked, 0);
}

TEST(SignInImport, SelfTest) { EXPECT_EQ(SignInImportSelftest::selftest(), std::vector<std::string>{}); }

}  // namespace
}  // namespace orlen
