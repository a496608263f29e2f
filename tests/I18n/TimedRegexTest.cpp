// Regular expressions for text from outside: a pattern that backtracks without
// end fails within its time limit instead of holding up the caller.
#include <gtest/gtest.h>

#include <chrono>

#include "I18n/TimedRegex.hpp"

using orlen::unicode::TimedRegex;
using Outcome = TimedRegex::Outcome;

TEST(TimedRegex, MatchesSearchesAndRefusesBadPatterns) {
    auto words = TimedRegex::compile("^ORLEN_[A-Z]+ \\w+$");
    ASSERT_TRUE(words);
    EXPECT_EQ(words->matchWhole("ORLEN_OPEN netflix"), Outcome::match);
    EXPECT_EQ(words->matchWhole("ORLEN_OPEN net flix"), Outcome::noMatch);
    auto inside = TimedRegex::compile("t\\u00e9l\\u00e9", {.caseInsensitive = true});
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->search("La T\xc3\x89L\xc3\x89 ce soir"), Outcome::match);
    EXPECT_EQ(inside->matchWhole("La T\xc3\x89L\xc3\x89 ce soir"), Outcome::noMatch);
    EXPECT_EQ(inside->search("bad \xff text"), Outcome::failed);

    std::string why;
    EXPECT_FALSE(TimedRegex::compile("(unclosed", {}, &why));
    EXPECT_NE(why.find("U_REGEX"), std::string::npos) << why;
    EXPECT_FALSE(TimedRegex::compile("\xff", {}, &why));
    EXPECT_EQ(why, "the pattern is not UTF-8");
}

TEST(TimedRegex, APathologicalPatternTimesOut) {
    // Nested quantifiers over a subject that almost matches: the engine would
    // try every way of splitting the a's, 2^40 of them.
    auto regex = TimedRegex::compile("^(a+)+$", {.timeLimit = 5});
    ASSERT_TRUE(regex);
    const std::string subject = std::string(40, 'a') + "!";
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(regex->matchWhole(subject), Outcome::timedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // The same expression still answers ordinary text after a time-out.
    EXPECT_EQ(regex->matchWhole("aaaa"), Outcome::match);
}
