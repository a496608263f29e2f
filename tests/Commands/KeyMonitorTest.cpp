// The key router's monitor on a display of this test's own: every
// chord the menus show, pressed through XTEST, performs its action exactly
// once; the monitor's order for built presses (typing, grid keys, the first
// declared action, Ctrl+comma through the application's accelerator).
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm.h>

#include "CommandsFixture.hpp"
#include "Platform/MainQueue.hpp"
#include "Shortcuts/ShortcutRecorder.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/KeySteps.hpp"
#include "support/PrivateDisplay.hpp"
#include "support/Waits.hpp"

namespace orlen {
namespace {

test::PrivateDisplay& privateDisplay() {
    static test::PrivateDisplay d;
    return d;
}

// The xdotool name of a chord.
std::string xdotoolName(const KeyCombo& c) {
    std::string out;
    if (c.control) out += "super+";
    if (c.option) out += "alt+";
    if (c.shift) out += "shift+";
    if (c.command) out += "ctrl+";
    if (c.key == "Space") return out + "space";
    if (c.key == ",") return out + "comma";
    return out + c.key;
}

class KeyMonitorTest : public ::testing::Test, public test::CommandsFixture {
protected:
    void SetUp() override {
        steps.onPerform = [this](ShortcutAction a) { performed.push_back(a); };
    }
    std::vector<ShortcutAction> performed;
    test::KeySteps steps;
    KeyRouter router{objects.shortcuts, steps};
};

TEST_F(KeyMonitorTest, EachMenuChordPressedPerformsOnce) {
    if (!privateDisplay().start()) GTEST_SKIP() << "needs Xvfb and openbox";
    GdkDisplay* display = gdk_display_open(privateDisplay().name().c_str());
    ASSERT_NE(display, nullptr);
    GtkWidget* window = gtk_window_new();
    gtk_window_set_display(GTK_WINDOW(window), display);
    gtk_window_set_title(GTK_WINDOW(window), "key monitor test");
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    router.installMonitor();
    router.installMonitor();  // once: a second call adds nothing
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(MainQueue::runUntil([&] { return gtk_window_is_active(GTK_WINDOW(window)); }, test::waitCeiling));

    for (ShortcutAction action : ShortcutStore::matchedActions()) {
        performed.clear();
        KeyCombo chord = objects.shortcuts.primary(action);
        privateDisplay().xdotool({"key", "--clearmodifiers", xdotoolName(chord)});
        ASSERT_TRUE(MainQueue::runUntil([&] { return !performed.empty(); }, test::waitCeiling))
            << ShortcutActions::rawValue(action) << " " << xdotoolName(chord);
        test::drainMainLoop();
        EXPECT_EQ(performed, std::vector<ShortcutAction>{action}) << xdotoolName(chord);
        EXPECT_EQ(router.lastSeen(), chord.display());
    }
    gtk_window_destroy(GTK_WINDOW(window));
    test::drainMainLoop();
    // The display stays up until the program ends: the toolkit may still
    // hold its connection, and a server that goes away ends the process.
}

TEST_F(KeyMonitorTest, BuiltPressesFollowTheOrder) {
    auto& store = objects.shortcuts;
    using P = KeyRouter::Press;
    const unsigned ctrl = GDK_CONTROL_MASK, shift = GDK_SHIFT_MASK;
    std::vector<std::string> gridKeys;
    steps.onGridKey = [&](const std::string& k) {
        gridKeys.push_back(k);
        return k != "Escape";
    };
    // Keys without a chord pass and leave the last chord seen.
    router.handle(P{GDK_KEY_F4, 0, nullptr});
    const std::string before = router.lastSeen();
    EXPECT_EQ(before, KeyCombo::fromEvent(GDK_KEY_F4, 0)->display());
    for (unsigned key : {GDK_KEY_Tab, GDK_KEY_Home, GDK_KEY_F13}) EXPECT_FALSE(router.handle(P{key, 0, nullptr}));
    EXPECT_EQ(router.lastSeen(), before);
    performed.clear();
    // Shift+Right reaches the grid as "Right"; Ctrl+Right does not.
    EXPECT_TRUE(router.handle(P{GDK_KEY_Right, shift, nullptr}));
    EXPECT_FALSE(router.handle(P{GDK_KEY_Right, ctrl, nullptr}));
    EXPECT_EQ(gridKeys, std::vector<std::string>{"Right"});
    // F4 is the sidebar's built-in alternate until the user clears it.
    EXPECT_TRUE(router.handle(P{GDK_KEY_F4, 0, nullptr}));
    EXPECT_EQ(performed, std::vector<ShortcutAction>{ShortcutAction::toggleSidebar});
    store.set(ShortcutAction::toggleSidebar, std::nullopt, ShortcutStore::noAlternate());
    EXPECT_FALSE(router.handle(P{GDK_KEY_F4, 0, nullptr}));
    // A chord of two actions starts the one declared first.
    performed.clear();
    store.set(ShortcutAction::jump, KeyCombo{.key = "b", .command = true});
    EXPECT_TRUE(router.handle(P{GDK_KEY_b, ctrl, nullptr}));
    EXPECT_EQ(performed, std::vector<ShortcutAction>{ShortcutAction::toggleSidebar});
    // Ctrl+Backslash (the pin) is not matched here; a match whose action
    // does nothing is still taken.
    EXPECT_FALSE(router.handle(P{GDK_KEY_backslash, ctrl, nullptr}));
    steps.onPerform = nullptr;
    EXPECT_TRUE(router.handle(P{GDK_KEY_2, ctrl, nullptr}));

    // Typing in a text field: the field keeps its editing chords, plain
    // letters and every arrow; the menus' chords stay app actions over it,
    // the alternates do not.
    GtkWidget* window = gtk_window_new();
    GtkWidget* entry = gtk_entry_new();
    gtk_window_set_child(GTK_WINDOW(window), entry);
    gtk_window_set_focus(GTK_WINDOW(window), entry);
    steps.onPerform = [this](ShortcutAction a) { performed.push_back(a); };
    store.set(ShortcutAction::jump, KeyCombo{.key = "k", .command = true});
    store.set(ShortcutAction::findFamily, KeyCombo{.key = "a", .command = true});
    store.set(ShortcutAction::toggleSidebar, KeyCombo{.key = "d"});
    performed.clear();
    gridKeys.clear();
    struct Typed {
        unsigned keyval, modifiers;
        bool taken;
    };
    for (auto [keyval, modifiers, taken] :
         {Typed{GDK_KEY_k, ctrl, true}, Typed{GDK_KEY_B, ctrl | shift, true}, Typed{GDK_KEY_H, ctrl | shift, true},
          Typed{GDK_KEY_1, ctrl, true}, Typed{GDK_KEY_a, ctrl, false}, Typed{GDK_KEY_c, ctrl, false},
          Typed{GDK_KEY_v, ctrl, false}, Typed{GDK_KEY_Z, ctrl | shift, false}, Typed{GDK_KEY_Right, ctrl | shift, false},
          Typed{GDK_KEY_Left, 0, false}, Typed{GDK_KEY_Escape, 0, false}, Typed{GDK_KEY_d, 0, false},
          Typed{GDK_KEY_F4, 0, false}})
        EXPECT_EQ(router.handle(P{keyval, modifiers, GTK_WINDOW(window)}), taken) << gdk_keyval_name(keyval);
    EXPECT_EQ(performed, (std::vector<ShortcutAction>{ShortcutAction::jump, ShortcutAction::bigScreen,
                                                      ShortcutAction::backToChannels, ShortcutAction::library}));
    EXPECT_TRUE(gridKeys.empty());
    for (ShortcutAction a : {ShortcutAction::jump, ShortcutAction::findFamily, ShortcutAction::toggleSidebar}) store.reset(a);
    // The library player and the page on screen come before the app actions.
    steps.onPerform = [this](ShortcutAction a) { performed.push_back(a); };
    performed.clear();
    steps.onTileKeys = [](const KeyCombo& c) { return c.key == "Space"; };
    EXPECT_TRUE(router.handle(P{GDK_KEY_space, 0, nullptr}));
    EXPECT_TRUE(performed.empty());
    // A Quick Player window passes what steps 1 to 7 leave.
    GtkWidget* quick = gtk_window_new();
    g_object_set_data(G_OBJECT(quick), "orlen-quick-player", GINT_TO_POINTER(1));
    EXPECT_FALSE(router.handle(P{GDK_KEY_space, 0, GTK_WINDOW(quick)}));
    EXPECT_FALSE(router.handle(P{GDK_KEY_2, ctrl, GTK_WINDOW(quick)}));
    EXPECT_TRUE(router.handle(P{GDK_KEY_Right, 0, GTK_WINDOW(quick)})) << "the grid still gets its keys";
    EXPECT_TRUE(performed.empty());
    gtk_window_destroy(GTK_WINDOW(window));
    gtk_window_destroy(GTK_WINDOW(quick));
}

TEST_F(KeyMonitorTest, AShownRecorderHearsEveryChordFirst) {
    using P = KeyRouter::Press;
    const unsigned ctrl = GDK_CONTROL_MASK, shift = GDK_SHIFT_MASK;
    std::vector<std::optional<KeyCombo>> got;
    auto* window = new Gtk::Window();
    auto* recorder = Gtk::make_managed<ShortcutRecorder>(router, [&](std::optional<KeyCombo> c) { got.push_back(c); });
    window->set_child(*recorder);
    window->present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return recorder->get_mapped(); }, test::waitCeiling));

    // Ctrl+K goes to the recorder, not to the jump palette.
    EXPECT_TRUE(router.handle(P{GDK_KEY_k, ctrl, window->gobj()}));
    EXPECT_TRUE(router.handle(P{GDK_KEY_J, ctrl | shift, window->gobj()}));
    EXPECT_TRUE(router.handle(P{GDK_KEY_Escape, shift, window->gobj()}));
    EXPECT_FALSE(router.handle(P{GDK_KEY_Tab, 0, window->gobj()})) << "Tab keeps its ordinary effect";
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], (KeyCombo{.key = "k", .command = true}));
    EXPECT_EQ(got[1], (KeyCombo{.key = "j", .command = true, .shift = true}));
    EXPECT_EQ(got[2], std::nullopt);
    EXPECT_TRUE(performed.empty());

    // Gone: the closure is never called again and the chord is the app's.
    delete window;
    test::drainMainLoop();
    EXPECT_TRUE(router.handle(P{GDK_KEY_k, ctrl, nullptr}));
    EXPECT_EQ(got.size(), 3u);
    EXPECT_EQ(performed, std::vector<ShortcutAction>{ShortcutAction::jump});
}

}  // namespace
}  // namespace orlen
