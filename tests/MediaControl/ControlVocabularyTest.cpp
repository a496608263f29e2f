// The word sets, device targets, self-tests and character counting.
#include <gtest/gtest.h>

#include "MediaControl/ControlText.hpp"
#include "MediaControl/ControlVocabulary.hpp"
#include "MediaControlSelftest/ControlVocabularySelftest.hpp"

namespace orlen {
namespace {

// A well-formed target is one of the three kinds in its exact case, one hyphen, then 1 to 16
// lower-case hex digits. The longest is "spotify-" plus 16 digits, 24 characters, so the limit of
// 40 sits well above anything valid. The last row adds a UTF-8 letter, which is no hex digit.
TEST(ControlVocabulary, DeviceTargets) {
    const std::pair<std::string, bool> cases[] = {
        {"sonos-9f2c41d0", true},
        {"spotify-1", true},
        {"appleTV-00ff", true},
        {"sonos-0123456789abcdef", true},           // 16 digits
        {"spotify-0123456789abcdef", true},         // the longest well-formed, 24 characters
        {"sonos-0123456789abcdef0", false},         // 17 digits
        {"Sonos-12ab", false},
        {"sonos-12AB", false},
        {"sonos-", false},
        {"sonos", false},
        {"roku-12ab", false},
        {"", false},
        {"sonos-12-ab", false},
        {"sonos-12.ab", false},
        {"sonos-12 ab", false},
        {"sonos-" + std::string(40, 'a'), false},   // over 40 characters, refused before splitting
        {"sonos-\xC3\xA9", false},
    };
    for (const auto& [target, ok] : cases) EXPECT_EQ(ControlDevice::isWellFormedTarget(target), ok) << target;
}

// Whole sets are compared, so a word added to or taken from the vocabulary fails here until this
// list changes with it. The limits below are pinned in the same way.
TEST(ControlVocabulary, WordSetsAreExactAndCaseSensitive) {
    EXPECT_EQ(ControlNav::directions(), (ControlWordSet{"up", "down", "left", "right", "select", "back", "menu", "home"}));
    EXPECT_EQ(ControlPointer::buttons(), (ControlWordSet{"left", "right", "double"}));
    EXPECT_EQ(ControlSiriRemote::actions(),
              (ControlWordSet{"pair", "giveBack", "cancel", "confirmMoved", "notMoving", "appleTVResponds"}));
    EXPECT_EQ(ControlDevice::kinds(), (ControlWordSet{"sonos", "spotify", "appleTV"}));
    EXPECT_EQ(ControlDevice::actions(), (ControlWordSet{"playPause", "next", "previous", "volume"}));
    EXPECT_EQ(ControlSurface::names(), (ControlWordSet{"home", "comingSoon", "recentlyWatched"}));
    // "home" is in the set, so this shows that lookup does not fold case.
    EXPECT_FALSE(ControlNav::directions().contains("Home"));
    EXPECT_EQ(ControlPointer::maxDelta, 2000);
    EXPECT_EQ(ControlDevice::maxVolumeStep, 20);
    EXPECT_EQ(ControlDevice::maxTargetCharacters, 40);
}

// Each self-test returns its failures as strings. Comparing with an empty list, rather than
// checking a flag, makes gtest print the failures themselves.
TEST(ControlVocabulary, SelfTestsPass) {
    EXPECT_EQ(ControlDeviceSelftest::selftest(), std::vector<std::string>{});
    EXPECT_EQ(ControlSurfaceSelftest::selftest(), std::vector<std::string>{});
}

// The count goes by grapheme cluster, not by byte or code point. The flag is two code points in 8
// bytes and counts as 1; "a\r\nb" is 3 because the line break is a single cluster.
TEST(ControlText, CountsUserPerceivedCharacters) {
    const std::pair<std::string, std::int64_t> cases[] = {
        {"", 0},
        {"abc", 3},
        {"\r\n", 1},
        {"a\r\nb", 3},
        {"e\xCC\x81", 1},                                    // e + combining acute
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 1},             // a flag
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 1}, // woman technologist (ZWJ sequence)
        {"\xE3\x81\x82\xE3\x81\x84", 2},                     // two kana
        {"\xff", 1},                                         // a bad byte counts as one
    };
    for (const auto& [text, count] : cases) EXPECT_EQ(ControlText::characterCount(text), count) << text;
}

}  // namespace
}  // namespace orlen
