/*
 * Pins how the pairing policy reduces address text to one form and when it may release a remote
 * without being asked. The policy's selftest is run as it stands and then with two deliberately
 * wrong canonicalisers, which it must name. Tables of accepted and refused spellings and a walk
 * over the three release flags then check the policy directly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ChannelKeys/SiriRemotePairingPolicy.hpp"
#include "ChannelKeysSelftest/SiriRemotePairingPolicySelftest.hpp"

using namespace orlen;
using Policy = SiriRemotePairingPolicy;

TEST(SiriRemotePairingPolicy, SelftestHolds) { EXPECT_EQ(SiriRemotePairingPolicySelftest::selftest(), std::vector<std::string>{}); }

// The selftest takes the canonicaliser as an argument, so a wrong one can be passed in. Each must
// produce exactly one line: rewording a message, or adding a check that also trips, changes the
// result here.
TEST(SiriRemotePairingPolicy, SelftestNamesABrokenCanonicaliser) {
    // Takes any separator character.
    auto anySeparator = [](std::string_view t) -> std::optional<std::string> {
        if (auto c = Policy::canonicalAddress(t)) return c;
        if (t.size() != 17) return std::nullopt;
        std::string dashed(t);
        // Turns "aa/bb/cc/dd/ee/ff" into "aa-bb-cc-dd-ee-ff" by writing positions 2, 5, 8, 11 and
        // 14. The length check above keeps those indexes inside the text.
        for (std::size_t i = 2; i < 17; i += 3) dashed[i] = '-';
        return Policy::canonicalAddress(dashed);
    };
    EXPECT_EQ(SiriRemotePairingPolicySelftest::selftest(anySeparator), std::vector<std::string>{"address decoy: a non-address canonicalized"});
    // Knows only colons.
    auto colonsOnly = [](std::string_view t) -> std::optional<std::string> {
        if (t.find('-') != std::string_view::npos) return std::nullopt;
        return Policy::canonicalAddress(t);
    };
    EXPECT_EQ(SiriRemotePairingPolicySelftest::selftest(colonsOnly), std::vector<std::string>{"address control: address forms did not canonicalize"});
}

TEST(SiriRemotePairingPolicy, CanonicalForms) {
    const std::string canonical = "aa:bb:cc:dd:ee:ff";
    for (const char* form : {"AA-BB-CC-DD-EE-FF", "aabbccddeeff", "AABBCCDDEEFF", "aa:bb:cc:dd:ee:ff", "Aa:bB:cc:DD:ee:fF",
                             "aa-bb-cc-dd-ee-ff"})
        EXPECT_EQ(Policy::canonicalAddress(form), canonical) << form;
    // A fixed point.
    EXPECT_EQ(Policy::canonicalAddress(*Policy::canonicalAddress("0123456789AB")), "01:23:45:67:89:ab");
}

TEST(SiriRemotePairingPolicy, NonAddresses) {
    // Views rather than C strings, because the last row ends in a NUL that must count as its
    // seventeenth character.
    const std::string_view refused[] = {
        "aa:bb:cc:dd:ee",          // five groups
        "Siri Remote",
        "aa/bb/cc/dd/ee/ff",       // slashes
        "aa:bb::cc:dd:ee:ff",      // a doubled separator
        "aa::bb:cc:dd:ee:f",       // doubled, still 17 long
        "aa:bb-cc:dd:ee:ff",       // mixed
        "aa-bb-cc-dd-ee:ff",
        "aabbccddeefg",            // a non-hexadecimal letter
        "aa:bb:cc:dd:ee:fg",
        " aa:bb:cc:dd:ee:ff",      // blanks are not trimmed
        "aa:bb:cc:dd:ee:ff ",
        "aabbccddeeff\n",
        "\uFF10\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16\uFF17\uFF18\uFF19\uFF10\uFF11",  // full-width digits
        "\uFF10\uFF11:\uFF12\uFF13",
        "a:bb:cc:dd:ee:fff",       // groups of the wrong size
        "aa:bb:cc:dd:ee:ff:",
        "",
        "aabbccddeef",
        "+a:bb:cc:dd:ee:ff",
        std::string_view("aa:bb:cc:dd:ee:f\0", 17),
    };
    for (auto text : refused) EXPECT_EQ(Policy::canonicalAddress(text), std::nullopt) << testing::PrintToString(std::string(text));
}

TEST(SiriRemotePairingPolicy, AutoReleaseOnlyOnce) {
    // Bits 0 to 2 are the three flags, so only 3 (on this Mac, can press, not yet tried) may
    // release. 7 is the same state after a try and must not.
    for (int bits = 0; bits < 8; ++bits) {
        bool onThisMac = bits & 1, canPress = bits & 2, tried = bits & 4;
        EXPECT_EQ(Policy::shouldAutoRelease(onThisMac, canPress, tried), bits == 3) << bits;
    }
}
