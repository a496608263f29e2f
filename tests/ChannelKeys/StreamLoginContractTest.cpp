// The stream-login contract: the pinned sample, the member order and trimming
// of a write, the refusals both ways, the masks and the built-in checks.
#include <gtest/gtest.h>

#include <string>

#include "ChannelKeys/StreamLoginContract.hpp"
#include "ChannelKeysSelftest/StreamLoginContractSelftest.hpp"
#include "Core/Json.hpp"

namespace orlen {
namespace {

using C = StreamLoginContract;
using Login = C::Login;

TEST(StreamLoginContract, ThePinnedSampleDecodesToItsValues) {
    EXPECT_EQ(C::wireSample.size(), 81u);
    EXPECT_EQ(std::string(C::keychainService).size(), 31u);
    auto sample = C::decode(C::wireSample);
    ASSERT_TRUE(sample);
    EXPECT_EQ(*sample, (Login{"a@example.com", "x", 783000000, "Apple Vision Pro"}));
    // The write of that login is the sample, byte for byte.
    EXPECT_EQ(C::encode(*sample), std::string(C::wireSample));
    // 2025-10-24 12:00:00 UTC on the 1970 clock.
    EXPECT_EQ(sample->saved + C::referenceEpoch, 1761307200.0);
}

TEST(StreamLoginContract, ARoundTripTrimsTheUserAndKeepsTheMemberOrder) {
    const Login typed{"\u3000 b@example.com\n\t", "  pw  ", 800000000.25, "Mac"};
    auto written = C::encode(typed);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, R"({"user":"b@example.com","pass":"  pw  ","saved":800000000.25,"device":"Mac"})");
    auto back = C::decode(*written);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (Login{"b@example.com", "  pw  ", 800000000.25, "Mac"}));
    auto frozen = C::Frozen065::decode(*written);
    ASSERT_TRUE(frozen);
    EXPECT_EQ(frozen->user, "b@example.com");
    EXPECT_EQ(frozen->saved, 800000000.25);
    // Text that needs escaping survives, other members are ignored on reading,
    // and a padded stored user is read as stored.
    EXPECT_EQ(C::decode(R"({"device":"Mac","extra":[1],"saved":1,"pass":"q\"\\","user":"  c  "})"),
              (Login{"  c  ", "q\"\\", 1, "Mac"}));
}

TEST(StreamLoginContract, RefusesWhatItMustBothWays) {
    // Writes.
    EXPECT_FALSE(C::encode(Login{" \n", "x", 1, "Mac"}));
    EXPECT_FALSE(C::encode(Login{"\u00a0\u2028", "x", 1, "Mac"}));
    EXPECT_FALSE(C::encode(Login{"a", "", 1, "Mac"}));
    EXPECT_FALSE(C::encode(Login{std::string("\xff", 1), "x", 1, "Mac"}));
    EXPECT_TRUE(C::encode(Login{"a", " ", 1, "Mac"}));  // a password of spaces is a password
    // Reads: each table row is one stored text that is not a login.
    const char* refused[] = {
        R"({"user":"a@example.com","pass":"x","saved":"2026-10-27T12:00:00Z","device":"Mac"})",  // ISO date
        R"({"user":"  ","pass":"x","saved":1,"device":"Mac"})",                                 // blank user
        R"({"user":"a","pass":"","saved":1,"device":"Mac"})",                                   // no password
        R"({"user":"a","pass":"x","device":"Mac"})",                                            // no date
        R"({"user":"a","pass":"x","saved":true,"device":"Mac"})",                               // not a number
        R"({"user":"a","pass":"x","saved":1,"device":7})",                                      // device not text
        R"({"user":"a","pass":"x","saved":1})",                                                 // no device
        R"(["a","x",1,"Mac"])",
        "not json",
        "",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(C::decode(text));
    }
    // The released reader has no emptiness checks, but keeps the types.
    EXPECT_TRUE(C::Frozen065::decode(R"({"user":"","pass":"","saved":1,"device":""})"));
    EXPECT_FALSE(C::Frozen065::decode(refused[0]));
}

TEST(StreamLoginContract, Masks) {
    const std::string b = "\u2022\u2022\u2022";
    const std::pair<const char*, std::string> cases[] = {
        {"alice@example.com", "a" + b + "@example.com"},
        {"  alice@example.com ", "a" + b + "@example.com"},
        {"\u00e9\u0301ve@example.com", "\u00e9\u0301" + b + "@example.com"},  // the first character whole
        {"+1 555 123 4567", b + "4567"},
        {"555-0101", b + "0101"},
        {"\u0661\u0662\u0663\u0664\u0665\u0666\u0667", b + "\u0664\u0665\u0666\u0667"},  // Arabic-Indic digits
        {"ab12345", "a" + b},  // five numbers are no telephone number
        {"ab", b},
        {"abc", "a" + b},
        {"@x", b},
        {"@example", "@" + b},
        {"", b},
    };
    for (auto& [user, mask] : cases) {
        SCOPED_TRACE(user);
        EXPECT_EQ(C::masked(user), mask);
    }
}

TEST(StreamLoginContract, ServicesAndSelftest) {
    ASSERT_EQ(C::services.size(), 6u);
    EXPECT_EQ(C::services[3], (C::Service{"disneyplus", "Disney+"}));
    EXPECT_NE(C::ServiceHash{}(C::netflix), C::ServiceHash{}(C::Service{"netflix", "Netflix "}));
    EXPECT_EQ(StreamLoginContractSelftest::selftest(), std::vector<std::string>{});
}

}  // namespace
}  // namespace orlen
