/*
 * Pins the fixed vocabulary of shortcut actions and groups: their order, stored names, built-in
 * chords, texts and routes. Names are checked in both directions, since a stored name has to lead
 * back to the same action or group. The chords are compared through their displayed text, so a
 * change in KeyCombo's display would show up here as well.
 */
#include <gtest/gtest.h>

#include <set>

#include "Shortcuts/ShortcutAction.hpp"

using namespace orlen;
using Route = ShortcutActions::Route;

TEST(ShortcutAction, VocabularyInDeclarationOrder) {
    const auto& all = ShortcutActions::all();
    ASSERT_EQ(all.size(), 22u);
    std::set<std::string> raws;
    for (size_t i = 0; i < all.size(); ++i) {
        // The enumerators must count up from 0 in the order of the list, without gaps, so that an
        // action's number is also its index.
        EXPECT_EQ(static_cast<size_t>(all[i]), i);
        auto raw = ShortcutActions::rawValue(all[i]);
        EXPECT_EQ(ShortcutActions::fromRaw(raw), all[i]);
        EXPECT_FALSE(ShortcutActions::title(all[i]).empty());
        raws.insert(raw);
    }
    // The set drops duplicates, so fewer than 22 entries would mean that two actions share a
    // stored name.
    EXPECT_EQ(raws.size(), 22u);
    // Stored names are matched with their exact case: "toggleSidebar" is known, this spelling is
    // not.
    EXPECT_FALSE(ShortcutActions::fromRaw("ToggleSidebar"));
    EXPECT_FALSE(ShortcutActions::fromRaw(""));
}

// A sample of the actions, chosen over all three groups and all three routes used here; pinSidebar
// has a chord but Route::none.
TEST(ShortcutAction, BuiltInChordsTextsAndRoutes) {
    using A = ShortcutAction;
    struct Case {
        A action;
        const char* raw;
        const char* primary;
        const char* alternate;  // "" when none
        ShortcutGroup group;
        Route route;
        bool hasDetail;
    } cases[] = {
        {A::toggleSidebar, "toggleSidebar", "Ctrl+B", "F4", ShortcutGroup::sidebar, Route::app, true},
        {A::pinSidebar, "pinSidebar", "Ctrl+\\", "", ShortcutGroup::sidebar, Route::none, false},
        {A::backToChannels, "backToChannels", "Shift+Ctrl+H", "", ShortcutGroup::sidebar, Route::app, false},
        {A::previousChannel, "previousChannel", "Shift+Ctrl+Up", "", ShortcutGroup::sidebar, Route::app, true},
        {A::addFolder, "addFolder", "Ctrl+O", "", ShortcutGroup::library, Route::app, false},
        {A::findFamily, "findFamily", "Ctrl+R", "", ShortcutGroup::library, Route::app, false},
        {A::seekBack, "seekBack", "Left", "", ShortcutGroup::playback, Route::play, true},
        {A::playPause, "playPause", "Space", "Return", ShortcutGroup::playback, Route::play, true},
        {A::fullscreen, "fullscreen", "F", "", ShortcutGroup::playback, Route::play, false},
        {A::speedUp, "speedUp", "Ctrl+Up", "D", ShortcutGroup::playback, Route::play, true},
        {A::speedDown, "speedDown", "Ctrl+Down", "S", ShortcutGroup::playback, Route::play, true},
        {A::sendTo, "sendTo", "Shift+Ctrl+A", "", ShortcutGroup::sidebar, Route::app, true},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ShortcutActions::rawValue(c.action), c.raw);
        EXPECT_EQ(ShortcutActions::defaultPrimary(c.action).display(), c.primary) << c.raw;
        auto alt = ShortcutActions::defaultAlternate(c.action);
        // An action without an alternate is compared as the empty text, which matches the "" in
        // its row.
        EXPECT_EQ(alt ? alt->display() : "", c.alternate) << c.raw;
        EXPECT_EQ(ShortcutActions::group(c.action), c.group) << c.raw;
        EXPECT_EQ(ShortcutActions::route(c.action), c.route) << c.raw;
        EXPECT_EQ(ShortcutActions::detail(c.action).has_value(), c.hasDetail) << c.raw;
    }
    EXPECT_EQ(ShortcutActions::title(A::bigScreen), "Move Orlen to the big screen, or bring it back");
    // The title ends in the single ellipsis character, not in three dots.
    EXPECT_EQ(ShortcutActions::title(A::addFolder), "Add a folder to share\u2026");
    // The alternate of playPause is plain Return, the speed keys' alternates plain letters.
    EXPECT_EQ(ShortcutActions::defaultAlternate(A::speedUp), (KeyCombo{"d"}));
}

TEST(ShortcutAction, Groups) {
    ASSERT_EQ(ShortcutGroups::all().size(), 3u);
    for (auto g : ShortcutGroups::all()) EXPECT_EQ(ShortcutGroups::fromRaw(ShortcutGroups::rawValue(g)), g);
    EXPECT_EQ(ShortcutGroups::rawValue(ShortcutGroup::playback), "Playback, inside every channel");
    // The stored name of a group is its whole heading, so the first word alone finds nothing.
    EXPECT_FALSE(ShortcutGroups::fromRaw("Playback"));
}
