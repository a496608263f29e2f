// The sidebar's own menu on a wide sidebar in a real window: radio choices that
// stay ticked, show and hide over a hover reveal, the closed look written to
// the preference and read back by the sidebar state, the height choice, the
// chords from the shortcut store, and where a secondary click opens it.
#include <algorithm>

#include <gtest/gtest.h>

#include <giomm/menumodel.h>

#include "RailFixture.hpp"
#include "Rail/RailSettings.hpp"
#include "RailView/RailRules.hpp"
#include "support/ProgramDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace orlen;
using orlen::test::RailFixture;

namespace {

using Entry = RailMenu::Entry;

std::optional<Entry> find(const std::vector<Entry>& entries, const std::string& label) {
    for (const auto& e : entries) {
        if (e.label == label) return e;
        if (auto child = find(e.children, label)) return child;
    }
    return std::nullopt;
}

bool ticked(RailFixture& f, const std::string& label) {
    auto e = find(f.rail->railMenu().entries(), label);
    EXPECT_TRUE(e) << label;
    return e && e->ticked;
}

std::vector<std::string> labels(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.kind == Entry::Kind::separator ? "-" : e.label);
    return out;
}

TEST(RailMenu, AFreshInstallShowsTheEntriesInOrderWithChordsFromTheStore) {
    RailFixture f;
    auto& menu = f.rail->railMenu();
    EXPECT_EQ(labels(menu.entries()),
              (std::vector<std::string>{"Always Shown", "Shown at Home", "Autohide", "-", "Hide Sidebar (Ctrl+B)",
                                        "Peek While Stepping Channels (Shift+Ctrl+Up, Shift+Ctrl+Down)", "-",
                                        "When Closed", "Height", "-", "Sidebar Settings…"}));
    EXPECT_TRUE(ticked(f, "Shown at Home"));
    EXPECT_TRUE(ticked(f, "Responsive"));
    EXPECT_FALSE(ticked(f, "Full"));
    EXPECT_TRUE(ticked(f, "Hidden"));
    EXPECT_TRUE(ticked(f, "Peek While Stepping Channels (Shift+Ctrl+Up, Shift+Ctrl+Down)"));

    // A rebound sidebar key is what the entry names at the next opening.
    f.shortcuts->set(ShortcutAction::toggleSidebar, KeyCombo{.key = "j", .command = true});
    EXPECT_TRUE(find(menu.entries(), "Hide Sidebar (Ctrl+J)"));

    EXPECT_TRUE(menu.choose("Sidebar Settings…"));
    EXPECT_EQ(f.settings, 1);
}

TEST(RailMenu, ModeChoicesAreRadiosThatStayTicked) {
    RailFixture f;
    auto& menu = f.rail->railMenu();
    ASSERT_EQ(f.railState->mode().get(), "home");
    EXPECT_TRUE(menu.choose("Always Shown"));
    EXPECT_EQ(f.railState->mode().get(), "always");
    EXPECT_TRUE(ticked(f, "Always Shown"));
    EXPECT_FALSE(ticked(f, "Shown at Home"));
    // Choosing the ticked one again turns nothing off.
    EXPECT_TRUE(menu.choose("Always Shown"));
    EXPECT_EQ(f.railState->mode().get(), "always");
    EXPECT_TRUE(ticked(f, "Always Shown"));
    EXPECT_EQ(f.prefs->string(RailSettings::sidebarMode.key()), "always");

    menu.choose("Autohide");
    EXPECT_EQ(f.railState->mode().get(), "autohide");
}

TEST(RailMenu, ShowAndHideEndAHoverRevealAndPeekFlipsItsPreference) {
    RailFixture f;
    auto& menu = f.rail->railMenu();
    f.railState->collapsed = true;
    f.railState->hovering = true;
    EXPECT_TRUE(menu.choose("Show Sidebar (Ctrl+B)"));
    EXPECT_FALSE(f.railState->hovering.get());
    EXPECT_FALSE(f.railState->collapsed.get());
    f.railState->hovering = true;
    EXPECT_TRUE(menu.choose("Hide Sidebar (Ctrl+B)"));
    EXPECT_TRUE(f.railState->collapsed.get());
    EXPECT_FALSE(f.railState->hovering.get());

    EXPECT_TRUE(menu.choose("Peek While Stepping Channels (Shift+Ctrl+Up, Shift+Ctrl+Down)"));
    EXPECT_EQ(f.prefs->boolean(RailSettings::railPeekOnStep.key()), false);
    EXPECT_FALSE(ticked(f, "Peek While Stepping Channels (Shift+Ctrl+Up, Shift+Ctrl+Down)"));
}

TEST(RailMenu, TheClosedLookGoesThroughThePreferenceAndTheHeightFollowsAtOnce) {
    RailFixture f({.chrome = {.floating = true, .rounded = true}, .preferences = [](Defaults& d) {
                       d.set("orlen.rail.collapsed", std::vector<std::string>{"TV Channels", "Library", "Cloud"});
                   }});
    auto& menu = f.rail->railMenu();
    EXPECT_TRUE(menu.choose("When Closed/Icon Strip"));
    EXPECT_EQ(f.prefs->string(RailSettings::railClosedStyle.key()), "strip");
    ASSERT_TRUE(MainQueue::runUntil([&] { return f.railState->closedStyle().get() == "strip"; }, test::waitCeiling));
    EXPECT_TRUE(ticked(f, "Icon Strip"));
    EXPECT_FALSE(ticked(f, "Hidden"));
    // Anything else in the preference ticks neither.
    f.prefs->set(RailSettings::railClosedStyle.key(), std::string("tray"));
    EXPECT_FALSE(ticked(f, "Icon Strip"));
    EXPECT_FALSE(ticked(f, "Hidden"));

    ASSERT_LT(f.rail->get_height(), f.window->get_height() / 2);
    EXPECT_TRUE(menu.choose("Height/Full"));
    EXPECT_EQ(f.prefs->string(RailSettings::sidebarHeight.key()), "full");
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.rail->get_height() >= f.window->get_height() - 1; },
                                    test::waitCeiling));
    EXPECT_TRUE(ticked(f, "Full"));
    EXPECT_FALSE(menu.choose("Height/Tall"));
}

TEST(RailMenu, ASecondaryClickOpensItWhereNoRowHasAMenuOfItsOwn) {
    RailFixture f;
    // On a channel row its own menu is the one that opens.
    auto key = f.rail->rowKeys();
    auto channel = std::find_if(key.begin(), key.end(), [](const std::string& k) { return k.starts_with("ch:"); });
    ASSERT_NE(channel, key.end());
    auto [cx, cy] = f.at(*channel, 0.5, 0.5);
    EXPECT_FALSE(f.rail->secondaryClick(cx, cy));
    EXPECT_EQ(f.rail->railMenu().popover(), nullptr);

    // On the search line the sidebar's menu opens, its ticks as radios and checks.
    EXPECT_TRUE(f.rail->secondaryClick(40, 20));
    auto* popover = f.rail->railMenu().popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(MainQueue::runUntil([&] { return popover->get_mapped(); }, test::waitCeiling));
    auto model = popover->get_menu_model();
    ASSERT_TRUE(model);
    // Sections: modes; show and peek; the two submenus; settings.
    EXPECT_EQ(model->get_n_items(), 4);
    f.picture("rail-menu-open");
    f.rail->railMenu().close();
    f.settle();
}

}  // namespace
