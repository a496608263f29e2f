// The key monitor's share for the home grid, without a display: which presses
// are the grid's, the first arrow bringing the cursor in, and the hook taking
// the rest.
#include <gtest/gtest.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Home/HomeGridKeyMonitor.hpp"
#include "Home/HomeGridKeys.hpp"
#include "Platform/Defaults.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;

// Each row passes a key value and its held modifiers to keyName and compares the optional name it
// returns. Keypad keys fold into the plain names, so KP_Enter gives "Return", and Shift is
// ignored, while Control, Alt or Super turns an arrow into no name at all.
TEST(HomeGridKeyMonitor, KeyNamesWithoutHeldModifiers) {
    using M = Gdk::ModifierType;
    struct Case {
        unsigned keyval;
        M mods;
        // Empty when the press is not one the grid handles, as with Tab or an arrow under Control.
        std::optional<std::string> want;
    } cases[] = {
        {GDK_KEY_Left, M{}, "Left"},          {GDK_KEY_KP_Down, M{}, "Down"},
        {GDK_KEY_KP_Enter, M{}, "Return"},    {GDK_KEY_Escape, M{}, "Escape"},
        {GDK_KEY_Up, M::SHIFT_MASK, "Up"},    {GDK_KEY_Up, M::CONTROL_MASK, std::nullopt},
        {GDK_KEY_Right, M::ALT_MASK, std::nullopt}, {GDK_KEY_Right, M::SUPER_MASK, std::nullopt},
        {GDK_KEY_space, M{}, std::nullopt},   {GDK_KEY_Tab, M{}, std::nullopt},
    };
    for (auto& c : cases) EXPECT_EQ(HomeGridKeyMonitor::keyName(c.keyval, c.mods), c.want) << c.keyval;
}

// One state runs through the whole sequence, so each press starts from the cursor the previous one
// left; reordering them changes the expected channels.
TEST(HomeGridKeyMonitor, TheFirstArrowBringsTheCursorInAndTheHookTakesTheRest) {
    Defaults prefs("com.marivone.orlen", test::freshFolder("monitor"), Defaults::Mode::File);
    ChannelPresence presence(prefs, {}, ChannelPresence::LiveSetup{{}, std::make_shared<ManualClock>()});
    ChannelState state({}, prefs);
    auto hook = HomeGridKeys::hook(state, presence);
    state.home();
    ASSERT_FALSE(state.cursor.get());
    auto visible = presence.visible();
    // Stops the test here, since the indexing below would read past the end of a shorter list.
    ASSERT_GE(visible.size(), 3u);
    state.gridColumns = 3;

    EXPECT_FALSE(HomeGridKeyMonitor::press("Return", state, presence, hook));  // no cursor: nothing to open
    // With no cursor, Down places it on index 0 instead of stepping a row, which in three columns
    // would add 3.
    EXPECT_TRUE(HomeGridKeyMonitor::press("Down", state, presence, hook));
    EXPECT_EQ(state.cursor.get(), visible[0].id);
    EXPECT_TRUE(HomeGridKeyMonitor::press("Right", state, presence, hook));
    EXPECT_EQ(state.cursor.get(), visible[1].id);
    // Clearing the cursor makes the following Left a first arrow again, so it lands on index 0,
    // the channel Return then opens.
    EXPECT_TRUE(HomeGridKeyMonitor::press("Escape", state, presence, hook));
    EXPECT_FALSE(state.cursor.get());
    EXPECT_TRUE(HomeGridKeyMonitor::press("Left", state, presence, hook));
    EXPECT_TRUE(HomeGridKeyMonitor::press("Return", state, presence, hook));
    ASSERT_TRUE(state.active.get());
    EXPECT_EQ(state.active.get()->id, visible[0].id);
    // With a channel open the arrows belong to the page.
    EXPECT_FALSE(HomeGridKeyMonitor::press("Right", state, presence, hook));
}
