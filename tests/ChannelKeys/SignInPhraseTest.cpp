// The sign-in code: made from a source of integers, folded from what a user
// types, grouped for reading.
#include <gtest/gtest.h>

#include <regex>

#include "ChannelKeys/SignInPhrase.hpp"
#include "ChannelKeysSelftest/SignInPhraseSelftest.hpp"

namespace orlen {
namespace {

SignInPhrase::Source fixedSource(std::uint64_t value) {
    return [value] { return value; };
}

TEST(SignInPhrase, GeneratesFromItsSource) {
    EXPECT_EQ(SignInPhrase::generate(fixedSource(0)), "00000-00000");
    EXPECT_EQ(SignInPhrase::generate(fixedSource(31)), "ZZZZZ-ZZZZZ");
    EXPECT_EQ(SignInPhrase::generate(fixedSource(33)), "11111-11111");  // modulo 32
    std::uint64_t next = 0;
    EXPECT_EQ(SignInPhrase::generate([&] { return next++ * 3; }), "0369C-FJNRV");

    const std::regex shape("[0-9A-HJKMNP-TV-Z]{5}-[0-9A-HJKMNP-TV-Z]{5}");
    for (int i = 0; i < 50; ++i) {
        std::string code = SignInPhrase::generate();
        ASSERT_TRUE(std::regex_match(code, shape)) << code;
        std::string normal = SignInPhrase::normalize(code);
        EXPECT_EQ(normal, code.substr(0, 5) + code.substr(6));
        EXPECT_EQ(SignInPhrase::grouped(normal), code);
    }
    EXPECT_EQ(SignInPhrase::bitsPerPhrase(), 50.0);
}

TEST(SignInPhrase, NormalizesWhatIsTyped) {
    struct Case {
        std::string_view typed, normal;
    } cases[] = {
        {"7k3qm-x9ztb", "7K3QMX9ZTB"},
        {" 7K3QM x9ZTB\t", "7K3QMX9ZTB"},
        {"7K3_QM.X9/ZTB", "7K3QMX9ZTB"},
        {"oO", "00"},
        {"iIlL", "1111"},
        {"u", "U"},                                  // not in the alphabet, kept
        {"\xc3\x89t\xc3\xa9", "\xc3\x89T\xc3\x89"},  // Été: the accented capital stays as it is
        {"E\xcc\x81", "E\xcc\x81"},                  // a capital and a combining accent: one character, kept
        {"O\xcc\x81", "O\xcc\x81"},                  // not the letter O alone, so no zero
        {"\xd0\xb6\xd9\xa3\xc2\xbd", "\xd0\x96\xd9\xa3\xc2\xbd"},  // ж, ٣ and ½ are letters and numbers
        {"\xc3\x9f", "SS"},                          // ß upper-cases to two letters
        {"---   ---", ""},
        {"\xe2\x98\x85\xf0\x9f\x98\x80\x01", ""},    // a star, an emoji, a control character
        {"\xff" "A", "A"},                           // a byte that is not UTF-8 is dropped
    };
    for (auto& c : cases) EXPECT_EQ(SignInPhrase::normalize(c.typed), c.normal) << c.typed;
}

TEST(SignInPhrase, GroupsAsItStands) {
    EXPECT_EQ(SignInPhrase::grouped(""), "");
    EXPECT_EQ(SignInPhrase::grouped("ABC"), "ABC");
    EXPECT_EQ(SignInPhrase::grouped("ABCDE"), "ABCDE");
    EXPECT_EQ(SignInPhrase::grouped("ABCDEFGHJK"), "ABCDE-FGHJK");
    EXPECT_EQ(SignInPhrase::grouped("ABCDEFGHJKMN"), "ABCDE-FGHJK-MN");
    EXPECT_EQ(SignInPhrase::grouped("AB-CDEF"), "AB-CD-EF");  // the dash counts
    EXPECT_EQ(SignInPhrase::grouped("\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89"),
              "\xc3\x89\xc3\x89\xc3\x89\xc3\x89\xc3\x89-\xc3\x89");  // by character, not byte
}

TEST(SignInPhrase, SelfTestCatchesAStuckSource) {
    EXPECT_EQ(SignInPhraseSelftest::selftest(), std::vector<std::string>{});
    EXPECT_EQ(SignInPhraseSelftest::selftest(fixedSource(7)),
              std::vector<std::string>{"two generated codes were identical: the random source is not random"});
}

}  // namespace
}  // namespace orlen
