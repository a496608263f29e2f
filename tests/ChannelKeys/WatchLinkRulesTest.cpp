// The watch-link rules: the table and its families, the order of preference
// (rank, then the resumable mark, then page order), the reason written for a
// pick, and the shapes a page without a watch link is described by.
#include <gtest/gtest.h>

#include "ChannelKeys/ServiceHosts.hpp"
#include "ChannelKeys/WatchLinkRules.hpp"
#include "ChannelKeysSelftest/WatchLinkRulesSelftest.hpp"

namespace orlen {
namespace {

using H = WatchLinkRules::Harvested;

std::string disney(const std::string& path) { return std::string("https://") + ServiceHosts::disneyPlus + path; }
std::string hbo(const std::string& path) { return std::string("https://") + ServiceHosts::hboMax + path; }

TEST(WatchLinkRules, SelfTestPasses) { EXPECT_EQ(WatchLinkRulesSelftest::selftest(), std::vector<std::string>{}); }

TEST(WatchLinkRules, TableFamiliesCarryTheAskedIdAndCaseMatters) {
    const auto body = WatchLinkRules::rules("disneyplus");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->page, "https://www.disneyplus.com/");
    for (const char* id : {"hulu", "pixar", "starwars", "marvel", "natgeo"}) {
        auto rule = WatchLinkRules::rules(id);
        ASSERT_TRUE(rule) << id;
        EXPECT_EQ(rule->channel, id);
        EXPECT_EQ(rule->page, body->page) << id;
        EXPECT_EQ(rule->playbackPatterns, body->playbackPatterns) << id;
    }
    EXPECT_EQ(WatchLinkRules::rules("hbo-adultswim")->page, "https://play.hbomax.com/home");
    EXPECT_EQ(WatchLinkRules::rules("peacock-nbcsports")->page, "https://www.peacocktv.com/watch/home");
    EXPECT_EQ(WatchLinkRules::rules("hbomax")->playbackPatterns.size(), 5u);
    for (const char* id : {"DisneyPlus", "HBOMAX", "netflix", "", "disneyplus "})
        EXPECT_FALSE(WatchLinkRules::rules(id)) << id;
    const std::vector<std::string> reject = {"/trailer", "trailer=", "/extras", "/signin", "/sign-in", "/login",
                                             "/account", "/legal", "/help", "/gift", "javascript:", "#"};
    EXPECT_EQ(WatchLinkRules::commonReject(), reject);
    EXPECT_EQ(WatchLinkRules::rules("peacock")->reject, reject);
}

TEST(WatchLinkRules, PickedWhyAndPreference) {
    const std::string longText(60, 'a');
    struct Row {
        const char* what;
        const char* channel;
        std::vector<H> links;
        std::string url, why;
    };
    const Row rows[] = {
        {"text written after the rank", "disneyplus", {{disney("/play/1"), "Bluey", false}}, disney("/play/1"),
         "matched \"/play/\" (rank 1 of 3); \"Bluey\""},
        {"a resumable link over an earlier fresh one", "disneyplus",
         {{disney("/play/1"), "", false}, {disney("/play/2"), "Half", true}}, disney("/play/2"),
         "part way through, resumes into the stream; matched \"/play/\" (rank 1 of 3); \"Half\""},
        {"a fresh rank 1 over a resumable rank 2", "disneyplus",
         {{disney("/video/9"), "", true}, {disney("/play/3"), "", false}}, disney("/play/3"),
         "matched \"/play/\" (rank 1 of 3)"},
        {"matching both counts for the higher rank", "disneyplus", {{disney("/video/play/7"), "", false}},
         disney("/video/play/7"), "matched \"/play/\" (rank 1 of 3)"},
        {"text cut to 50", "hbomax", {{hbo("/movie/x"), longText, false}}, hbo("/movie/x"),
         "matched \"/movie/\" (rank 5 of 5); \"" + std::string(50, 'a') + "\""},
        {"patterns match whatever the case", "hbomax", {{hbo("/Video/Watch/Q"), "", false}}, hbo("/Video/Watch/Q"),
         "matched \"/video/watch/\" (rank 1 of 5)"},
        {"rejected earlier link skipped", "disneyplus",
         {{disney("/play/x#top"), "", true}, {disney("/play/y"), "", false}}, disney("/play/y"),
         "matched \"/play/\" (rank 1 of 3)"},
    };
    for (const auto& r : rows) {
        auto c = WatchLinkRules::choose(r.channel, r.links);
        ASSERT_TRUE(c.asPicked()) << r.what << ": " << c.describes();
        EXPECT_EQ(c.url(), r.url) << r.what;
        EXPECT_EQ(c.asPicked()->why, r.why) << r.what;
        EXPECT_EQ(c.describes(), "picked " + r.url + " (" + r.why + ")") << r.what;
    }
}

TEST(WatchLinkRules, MissesNoRuleAndNoLinks) {
    EXPECT_EQ(WatchLinkRules::choose("disneyplus", {}), WatchLinkRules::Choice::noHrefs());
    EXPECT_EQ(WatchLinkRules::choose("disneyplus", {}).describes(),
              "NOT MEASURED: the page handed back no links at all (not loaded, or signed out)");
    EXPECT_FALSE(WatchLinkRules::choose("disneyplus", {}).url());

    auto none = WatchLinkRules::choose("netflix", {{disney("/play/a"), "", false}, {disney("/b"), "", false}});
    EXPECT_EQ(none, WatchLinkRules::Choice::noMatch(2, {"no rule for netflix"}));
    EXPECT_EQ(WatchLinkRules::choose("netflix", {}), WatchLinkRules::Choice::noMatch(0, {"no rule for netflix"}));

    // Rejected links still count as seen and still give shapes.
    auto miss = WatchLinkRules::choose("disneyplus", {{disney("/play/trailer-1"), "", false},
                                                      {disney("/home"), "", false},
                                                      {disney("/home"), "", false}});
    ASSERT_TRUE(miss.asNoMatch());
    EXPECT_EQ(miss, WatchLinkRules::Choice::noMatch(3, {"/home x2", "/play/trailer-1 x1"}));
    EXPECT_EQ(miss.describes(),
              "NO WATCH LINK: 3 links, none matching this service's playback patterns. CANDIDATES, not a verdict: "
              "stale patterns, a profile gate the page is sitting behind, or rows that had not rendered yet. Read "
              "the shapes before widening the list. Shapes seen: /home x2, /play/trailer-1 x1");
}

TEST(WatchLinkRules, Shapes) {
    auto links = [](std::vector<std::string> urls) {
        std::vector<H> out;
        for (auto& u : urls) out.push_back({u, "", false});
        return out;
    };
    // Equal counts in text order, whatever the page order.
    EXPECT_EQ(WatchLinkRules::shapes(links({disney("/zeta"), disney("/alpha/b/c"), disney("/beta"), disney("/")}), 8),
              (std::vector<std::string>{"/ x1", "/alpha/b x1", "/beta x1", "/zeta x1"}));
    // Counts first, then text order.
    EXPECT_EQ(WatchLinkRules::shapes(links({disney("/b/1"), disney("/a/1"), disney("/b/1/x"), disney("/b/1?q")}), 8),
              (std::vector<std::string>{"/b/1 x3", "/a/1 x1"}));
    // Nine shapes cut to the eight most frequent.
    std::vector<std::string> nine;
    for (char c = 'a'; c < 'a' + 9; ++c) nine.push_back(disney(std::string("/") + c));
    nine.push_back(disney("/i"));
    auto cut = WatchLinkRules::shapes(links(nine), 8);
    EXPECT_EQ(cut, (std::vector<std::string>{"/i x2", "/a x1", "/b x1", "/c x1", "/d x1", "/e x1", "/f x1", "/g x1"}));
    // Links that do not parse or have no path add nothing; a percent-escaped
    // path is read decoded.
    EXPECT_EQ(WatchLinkRules::shapes(links({"::::", "https://x", "https://x/%41b/c"}), 8),
              (std::vector<std::string>{"/Ab/c x1"}));
    EXPECT_EQ(WatchLinkRules::shapes(links({disney("/a"), disney("/b")}), 0), std::vector<std::string>{});
}

}  // namespace
}  // namespace orlen
