/*
 * Checks how TextPattern searches from an offset and replaces matches, and that a runaway match
 * ends as no match with one log line.
 */
#include <gtest/gtest.h>

#include "MediaMetadata/TextPattern.hpp"
#include "Platform/Log.hpp"

namespace orlen {
namespace {

TEST(TextPattern, FindsFromAnOffsetWithLookBehindAndReplacesEmptyMatches) {
    TextPattern spaceAfterWord(R"((?<=\S)\s\d+)");
    auto first = spaceAfterWord.find("Film 2049 2017", 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->begin, 4u);
    // The search resumes at 9, yet the look-behind must still see the digit at 8.
    auto next = spaceAfterWord.find("Film 2049 2017", first->end);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->begin, 9u);
    EXPECT_EQ(TextPattern(R"(x*)").replaceAll("ab", "-"), "-a-b-");
    EXPECT_EQ(TextPattern(R"(é+)").replaceAll("aééb", "e"), "aeb");
}

TEST(TextPattern, AMatchThatRunsOutOfTimeIsNoMatchAndIsLoggedOnce) {
    std::vector<std::string> lines;
    Log::setSink([](std::string_view line, void* out) { static_cast<std::vector<std::string>*>(out)->emplace_back(line); },
                 &lines);
    // Nested repeats before a final b that rules out a match make backtracking explode.
    TextPattern runaway(R"((a+)+$)");
    std::string text(40, 'a');
    text += 'b';
    EXPECT_FALSE(runaway.find(text));
    EXPECT_EQ(runaway.replaceAll(text, ""), text);
    // The sink points at a local vector, so it is removed before that goes.
    Log::setSink(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ran out of time"), std::string::npos);
}

}  // namespace
}  // namespace orlen
