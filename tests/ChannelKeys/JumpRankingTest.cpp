#include <gtest/gtest.h>

#include <algorithm>

#include "ChannelKeys/JumpRanking.hpp"
#include "ChannelKeysSelftest/JumpRankingSelftest.hpp"

using namespace orlen;

namespace {
const std::vector<JumpRanking::Row> rows = {
    {"Home", "Channel"}, {"Paramount+", "Channel"}, {"Disney+", "Channel"}, {"Apple TV", "Channel"}, {"HBO Max", "Channel"},
};
}

TEST(JumpRanking, SelftestHolds) { EXPECT_EQ(JumpRankingSelftest::selftest(), std::vector<std::string>{}); }

TEST(JumpRanking, RanksTheExamples) {
    struct Case {
        const char* query;
        std::vector<int> want;
    } cases[] = {
        {"dis", {2}},
        {"tv", {3}},
        {"plus", {}},  // "+" is not the word plus
        {"", {0, 1, 2, 3, 4}},
        {"  \t ", {0, 1, 2, 3, 4}},
        {"hb", {4}},
        {" HB\t", {4}},
        {"max channel", {4}},  // one word in the title, the other in the detail
        {"tv apple", {3}},
        {"a", {3, 0, 1, 2, 4}},  // every detail has an "a"; only "Apple TV" begins with it
        {"zzz", {}},
    };
    for (auto& c : cases) EXPECT_EQ(JumpRanking::rank(rows, c.query), c.want) << "'" << c.query << "'";
    EXPECT_TRUE(JumpRanking::rank({}, "dis").empty());
    EXPECT_TRUE(JumpRanking::rank({}, "").empty());
}

TEST(JumpRanking, PrefixGroupComesFirstInRowOrder) {
    const std::vector<JumpRanking::Row> list = {
        {"Watch apple tv later", "Place"}, {"Apple TV", "Channel"}, {"apple tv+", "Channel"}, {"TV Apple", "Channel"},
    };
    // Whole-query prefixes first (in row order), then the other matches.
    EXPECT_EQ(JumpRanking::rank(list, "apple tv"), (std::vector<int>{1, 2, 0, 3}));
    // The reversed words match all four, but only "TV Apple" begins with the query.
    EXPECT_EQ(JumpRanking::rank(list, "tv apple"), (std::vector<int>{3, 0, 1, 2}));
    // Inner spaces count for the prefix: two spaces are no prefix of "apple tv".
    EXPECT_EQ(JumpRanking::rank(list, "apple  tv"), (std::vector<int>{0, 1, 2, 3}));
    // Lower-casing is Unicode-aware.
    EXPECT_EQ(JumpRanking::rank({{"ÉCOLE", "Channel"}}, "éco"), (std::vector<int>{0}));
}

TEST(JumpRanking, SelftestCatchesBrokenRankings) {
    struct Case {
        const char* name;
        JumpRanking::Rank rank;
        const char* line;
    } cases[] = {
        {"case-sensitive",
         [](const std::vector<JumpRanking::Row>& r, const std::string& q) {
             std::vector<int> out;
             for (size_t i = 0; i < r.size(); ++i)
                 if (r[i].title.find(q) != std::string::npos || r[i].detail.find(q) != std::string::npos)
                     out.push_back(static_cast<int>(i));
             return out;
         },
         "jump: 'dis' did not put Disney+ first"},
        {"title only",
         [](const std::vector<JumpRanking::Row>& r, const std::string& q) {
             std::vector<JumpRanking::Row> titles;
             for (auto& row : r) titles.push_back({row.title, ""});
             return JumpRanking::rank(titles, q);
         },
         "jump: the detail word did not match"},
        {"empty hides", [](auto&, const std::string&) { return std::vector<int>{}; }, "jump: an empty query hid rows"},
        {"keeps everything", [](auto& r, const std::string&) { return JumpRanking::rank(r, ""); },
         "jump: matched a word in no title"},
    };
    for (auto& c : cases) {
        auto lines = JumpRankingSelftest::selftest(c.rank);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.name << ": "
                                                                             << testing::PrintToString(lines);
    }
}
