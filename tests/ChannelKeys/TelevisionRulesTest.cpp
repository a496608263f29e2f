// The television rules beyond their self-tests: order, exact names, bounds.
#include <gtest/gtest.h>

#include "ChannelKeys/TelevisionAudioChoice.hpp"
#include "ChannelKeysSelftest/TelevisionAudioChoiceSelftest.hpp"
#include "ChannelKeys/TelevisionScreenChoice.hpp"
#include "ChannelKeysSelftest/TelevisionScreenChoiceSelftest.hpp"

namespace orlen {
namespace {

using Display = TelevisionScreenChoice::Display;
using Output = TelevisionAudioChoice::Output;
using Transport = TelevisionAudioChoice::Transport;

TEST(TelevisionRules, SelftestsHold) {
    EXPECT_EQ(TelevisionScreenChoiceSelftest::selftest(), std::vector<std::string>{});
    EXPECT_EQ(TelevisionFullscreen::selftest(), std::vector<std::string>{});
    EXPECT_EQ(TelevisionAudioChoiceSelftest::selftest(), std::vector<std::string>{});
}

TEST(TelevisionRules, ScreensAreChosenInOrderByExactName) {
    const Display a{2, false, "TV"}, b{4, false, "TV"}, c{5, false, "Projector"};
    EXPECT_EQ(TelevisionScreenChoice::choose({c, a}, std::nullopt), c);
    EXPECT_EQ(TelevisionScreenChoice::choose({c, a, b}, "TV"), a);
    EXPECT_EQ(TelevisionScreenChoice::choose({c, a}, "tv"), c) << "names compare as exact text";
    EXPECT_TRUE(TelevisionScreenChoice::shouldLeave("TV", {{2, true, "TV"}})) << "a television now reported built in";
    EXPECT_FALSE(TelevisionScreenChoice::canStart({}));
    EXPECT_FALSE(TelevisionScreenChoice::canStart({{1, true, "Built-in"}}));
    EXPECT_TRUE(TelevisionScreenChoice::canStart({{1, true, "Built-in"}, c}));
}

TEST(TelevisionRules, FillingAsksOnlyForASmallPlayingVideoOnTheTelevision) {
    struct Case {
        bool on, playing;
        double share;
        bool asked, expected;
    };
    for (const Case& c : std::vector<Case>{{true, true, 0.5, false, true},
                                           {true, true, 0.0, false, false},
                                           {true, true, 0.85, false, false},
                                           {true, true, 0.8499, false, true},
                                           {false, true, 0.5, false, false},
                                           {true, false, 0.5, false, false},
                                           {true, true, 0.5, true, false}})
        EXPECT_EQ(TelevisionFullscreen::shouldFill(c.on, c.playing, c.share, c.asked), c.expected) << c.share;
}

TEST(TelevisionRules, SoundGoesToTheOnlyCableOutputEvenWhenItsNameDiffers) {
    const Output hdmi{"hdmi", "Generic HDMI", Transport::hdmi};
    const Output speakers{"spk", "Speakers", Transport::builtIn};
    EXPECT_EQ(TelevisionAudioChoice::choose({speakers, hdmi}, "SONY TV"), hdmi);
    EXPECT_EQ(TelevisionAudioChoice::restore("hdmi", "hdmi", "hdmi", {hdmi}), std::nullopt)
        << "nothing to give back when the sound was already there";
}

}  // namespace
}  // namespace orlen
