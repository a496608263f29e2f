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

TEST(TimedRegex, CaptureGroupsFromAnOffsetAndDotsOverLineBreaks) {
    const std::string text = "<g id=\"1\">a\nb</g><g id=\"2\"></g>";
    auto lazy = TimedRegex::compile("<g id=\"([^\"]+)\">(.*?)</g>", {.dotMatchesAll = true});
    ASSERT_TRUE(lazy);
    auto first = lazy->match(text);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text(text, 1), "1");
    EXPECT_EQ(first->text(text, 2), "a\nb");
    auto second = lazy->match(text, first->whole().end);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text(text, 1), "2");
    ASSERT_TRUE(second->groups[2]);
    EXPECT_EQ(second->text(text, 2), "");
    EXPECT_FALSE(lazy->match(text, second->whole().end));
    // Without the option "." stops at the line break.
    auto plain = TimedRegex::compile("<g id=\"([^\"]+)\">(.*?)</g>");
    auto m = plain->match(text);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text(text, 1), "2");
    // A group that took no part.
    auto optional = TimedRegex::compile("a(x)?b");
    auto o = optional->match("ab");
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->groups[1]);
    EXPECT_EQ(o->text("ab", 1), "");
}
