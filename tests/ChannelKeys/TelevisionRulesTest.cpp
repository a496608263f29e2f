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
    EXPECT_EQ(TelevisionFullscreenSelftest::selftest(), std::vector<std::string>{});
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

// The big screen among descriptions of the attached screens: never the
// built-in panel nor the computer's own screen (the main window's, when no
// panel is built in), the remembered one first, then a television.
TEST(TelevisionRules, TheBigScreenIsAnotherScreenAndATelevisionFirst) {
    const Display panel{1, true, "Built-in"};
    const Display here{2, false, "DELL", true, false}, dell{3, false, "DELL"};
    const Display tv{4, false, "BRAVIA", false, true}, tvHere{4, false, "BRAVIA", true, true};
    struct Case {
        const char* what;
        std::vector<Display> displays;
        std::optional<std::string> remembered;
        std::optional<Display> chosen;
        bool canStart;
    } cases[] = {
        {"the window's screen alone", {here}, std::nullopt, std::nullopt, false},
        {"the window's screen is remembered", {here, dell}, "DELL", dell, true},
        {"another monitor", {here, dell}, std::nullopt, dell, true},
        {"a television after a monitor", {here, dell, tv}, std::nullopt, tv, true},
        {"a remembered monitor beats a television", {here, dell, tv}, "DELL", dell, true},
        {"the window on the television", {dell, tvHere}, std::nullopt, dell, true},
        {"a panel and a television", {panel, tv}, std::nullopt, tv, true},
        {"nothing told", {dell, tv}, std::nullopt, tv, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TelevisionScreenChoice::choose(c.displays, c.remembered), c.chosen) << c.what;
        EXPECT_EQ(TelevisionScreenChoice::canStart(c.displays), c.canStart) << c.what;
    }
    EXPECT_FALSE(TelevisionScreenChoice::shouldLeave("BRAVIA", {dell, tvHere})) << "the television holds the window";

    const auto computerScreen = &TelevisionScreenChoice::computerScreen;
    EXPECT_EQ(computerScreen({dell, panel, tv}, 0u), 1u) << "a panel is the computer's, wherever the window is";
    EXPECT_EQ(computerScreen({dell, tv}, 1u), 1u);
    EXPECT_EQ(computerScreen({dell, tv}, std::nullopt), std::nullopt);
    EXPECT_EQ(computerScreen({dell, tv}, 2u), std::nullopt) << "no such screen";
}

TEST(TelevisionRules, AScreenSaysItIsATelevision) {
    std::vector<std::uint8_t> base(128, 0), cea(256, 0), displayId(256, 0), cut(128, 0), second(384, 0);
    cea[126] = 1;
    cea[128] = 0x02;
    displayId[126] = 1;
    displayId[128] = 0x70;
    cut[126] = 1;  // an extension counted, not read
    second[126] = 2;
    second[128] = 0x70;
    second[256] = 0x02;
    struct Case {
        std::vector<std::uint8_t> edid;
        const char* name;
        const char* connector;
        bool television;
    } cases[] = {
        {cea, "BRAVIA KD-55", "DP-1", true},     {displayId, "DELL U2723QE", "DP-1", false},
        {cut, "DELL U2723QE", "DP-1", false},    {second, "Projector", "DP-2", true},
        {base, "SONY TV", "DP-1", true},         {base, "LG TV SSCR2", "DP-1", true},
        {base, "Samsung Television", "DP-1", true}, {base, "tv", "DP-1", true},
        {base, "TVision 27", "DP-1", false},     {base, "BTV5", "DP-1", false},
        {base, "DELL U2723QE", "HDMI-1", true},  {base, "DELL U2723QE", "HDMI-A-2", true},
        {base, "DELL U2723QE", "DP-2", false},   {{}, "", "eDP-1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TelevisionScreenChoice::saysTelevision(c.edid, c.name, c.connector), c.television)
            << c.name << " on " << c.connector << " with " << c.edid.size() << " EDID bytes";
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
