// What the key window makes of a press before the main window's steps: a card
// takes Return and Escape whatever has the focus and lets nothing through to
// the window behind it; Settings clears its search, then closes with Escape;
// Ctrl+W closes every window but the main one. Built presses on real windows
// and cards, through the router with the root's window step.
#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>
#include <gtkmm.h>

#include "CommandsFixture.hpp"
#include "Commands/WindowKeys.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXDialog.hpp"
#include "QXMenuKit/QXDialogCard.hpp"
#include "Shell/Scenes.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/KeySteps.hpp"
#include "support/Waits.hpp"

namespace orlen {
namespace {

// A window that counts its close requests and stays (the scenes keep theirs
// the same way until they let them go).
struct CountedWindow {
    Gtk::Window window;
    int closes = 0;
    explicit CountedWindow(const std::string& scene) {
        if (!scene.empty()) Scenes::markScene(window, scene);
        // On screen: the toolkit ignores the close of a window never realized.
        window.present();
        window.signal_close_request().connect(
            [this] {
                ++closes;
                return true;
            },
            false);
    }
    // Hidden before it goes, as the scenes let theirs go.
    ~CountedWindow() { window.set_visible(false); }
    GtkWindow* raw() { return window.gobj(); }
};

class WindowKeysTest : public ::testing::Test, public test::CommandsFixture {
protected:
    void SetUp() override {
        steps.onWindowKeys = [this](const KeyRouter::Press& press, const std::optional<KeyCombo>& chord) {
            return WindowKeys::answer(press, chord, channels);
        };
        steps.onGridKey = [this](const std::string& k) {
            behind.push_back("grid " + k);
            return true;
        };
        // Heard, and left to the app actions.
        steps.onLibraryKeys = [this](const KeyCombo& c) {
            behind.push_back("library " + c.display());
            return false;
        };
        steps.onTileKeys = [this](const KeyCombo& c) {
            behind.push_back("page " + c.display());
            return false;
        };
        steps.onPerform = [this](ShortcutAction a) { behind.push_back(ShortcutActions::rawValue(a)); };
    }
    // The press of `keyval` with `modifiers` in `window`, taken or not.
    bool press(GtkWindow* window, unsigned keyval, unsigned modifiers = 0) {
        return router.handle(KeyRouter::Press{keyval, modifiers, window});
    }

    test::KeySteps steps;
    KeyRouter router{objects.shortcuts, steps};
    std::vector<std::string> behind;  // what the main window's steps were given
};

TEST_F(WindowKeysTest, SettingsClearsItsSearchThenClosesAndKeepsItsKeys) {
    CountedWindow settings(Scenes::settingsID);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* search = Gtk::make_managed<Gtk::SearchEntry>();
    auto* button = Gtk::make_managed<Gtk::Button>("Reset all to defaults");
    box->append(*search);
    box->append(*button);
    settings.window.set_child(*box);
    search->set_text("dark");
    settings.window.set_focus(*search);
    // Escape in the search field: the text goes, the window stays.
    EXPECT_TRUE(press(settings.raw(), GDK_KEY_Escape));
    EXPECT_EQ(search->get_text(), "");
    EXPECT_EQ(settings.closes, 0);
    // Again, with nothing left to clear: the window closes.
    EXPECT_TRUE(press(settings.raw(), GDK_KEY_Escape));
    EXPECT_EQ(settings.closes, 1);
    // Focus elsewhere: Escape closes at once, even with text in the field.
    search->set_text("keys");
    settings.window.set_focus(*button);
    EXPECT_TRUE(press(settings.raw(), GDK_KEY_Escape));
    EXPECT_EQ(settings.closes, 2);
    EXPECT_EQ(search->get_text(), "keys");
    EXPECT_TRUE(press(settings.raw(), GDK_KEY_w, GDK_CONTROL_MASK));
    EXPECT_EQ(settings.closes, 3);
    // Its plain keys stay its own: no arrow, Return or Space reaches the
    // grid, the library player or the page behind it.
    for (unsigned key : {GDK_KEY_Up, GDK_KEY_Down, GDK_KEY_Return, GDK_KEY_space, GDK_KEY_Left})
        EXPECT_FALSE(press(settings.raw(), key)) << gdk_keyval_name(key);
    EXPECT_TRUE(behind.empty()) << behind.front();
    // The app actions' chords still reach the actions, but not the library
    // player's or the page's Ctrl chords.
    const KeyCombo jump = objects.shortcuts.primary(ShortcutAction::jump);
    ASSERT_TRUE(jump.command && jump.key.size() == 1) << jump.display();
    EXPECT_TRUE(press(settings.raw(), gdk_keyval_from_name(jump.key.c_str()), GDK_CONTROL_MASK));
    EXPECT_EQ(behind, std::vector<std::string>{ShortcutActions::rawValue(ShortcutAction::jump)});
    behind.clear();
    EXPECT_FALSE(press(settings.raw(), GDK_KEY_Right, GDK_CONTROL_MASK));
    EXPECT_TRUE(behind.empty()) << behind.front();
    EXPECT_EQ(settings.closes, 3);
}

TEST_F(WindowKeysTest, CtrlWClosesEveryWindowButTheMainOne) {
    CountedWindow main(Scenes::mainID), quick(""), wizard(Scenes::siriRemoteWizardID);
    for (CountedWindow* w : {&quick, &wizard}) {
        EXPECT_TRUE(press(w->raw(), GDK_KEY_w, GDK_CONTROL_MASK));
        EXPECT_EQ(w->closes, 1);
    }
    // The main window's keys go on to its steps, Escape among them; a window
    // of another scene keeps its Escape.
    EXPECT_FALSE(press(main.raw(), GDK_KEY_w, GDK_CONTROL_MASK));
    EXPECT_EQ(main.closes, 0);
    EXPECT_TRUE(press(main.raw(), GDK_KEY_Escape));
    EXPECT_FALSE(press(wizard.raw(), GDK_KEY_Escape));
    EXPECT_EQ(wizard.closes, 1);
    EXPECT_EQ(behind, (std::vector<std::string>{"library Ctrl+W", "page Ctrl+W", "grid Escape"}));
}

// A window made in C (the toolkit's file chooser is one) is answered from the
// C window itself: Ctrl+W closes it, its other keys pass, and no gtkmm wrapper
// is made for it (one would outlive the window).
TEST_F(WindowKeysTest, AWindowMadeInCClosesWithCtrlWAndGainsNoWrapper) {
    GtkWindow* raw = GTK_WINDOW(gtk_window_new());
    gtk_window_present(raw);
    int closes = 0;
    g_signal_connect(raw, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer count) -> gboolean {
                         ++*static_cast<int*>(count);
                         return TRUE;
                     }),
                     &closes);
    EXPECT_FALSE(press(raw, GDK_KEY_Escape));
    EXPECT_FALSE(press(raw, GDK_KEY_Return));
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(press(raw, GDK_KEY_w, GDK_CONTROL_MASK));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(raw)), nullptr)
        << "a key press made a gtkmm wrapper for the window";
    EXPECT_TRUE(behind.empty()) << behind.front();
    gtk_window_destroy(raw);
}

TEST_F(WindowKeysTest, ACardTakesReturnAndEscapeAndNothingReachesTheWindowBehind) {
    CountedWindow main(Scenes::mainID);
    auto* content = Gtk::make_managed<Gtk::Button>("a tile");
    main.window.set_child(*content);
    qx::QXDialogHost host;
    std::vector<qx::QXDialogResult> answers;
    auto show = [&](qx::QXDialogContent c) {
        host.show(c, qx::QXMenuStyle::fleet(), ColorScheme::dark, &main.window,
                  [&](const qx::QXDialogResult& r) { answers.push_back(r); });
        ASSERT_TRUE(MainQueue::runUntil([&] { return host.card() && host.card()->get_mapped(); }, test::waitCeiling));
    };
    show({"Could not sign in.", "The code did not match.", "Try Again", "Cancel"});
    // Whatever has the focus (nothing, here), Return presses the default
    // button; nothing else of the press goes behind the card.
    main.window.unset_focus();
    for (unsigned key : {GDK_KEY_Up, GDK_KEY_Left, GDK_KEY_space, GDK_KEY_f})
        EXPECT_FALSE(press(main.raw(), key)) << gdk_keyval_name(key);
    EXPECT_TRUE(press(main.raw(), GDK_KEY_Return));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], qx::QXDialogResult::confirmed(std::nullopt));
    EXPECT_FALSE(host.showing());
    // Escape answers cancel and never goes "back" in the window.
    show({"Updates are not set up", "This copy has no update feed.", "OK", "Not Now"});
    EXPECT_TRUE(press(main.raw(), GDK_KEY_Escape));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], qx::QXDialogResult::canceled());
    EXPECT_TRUE(behind.empty()) << behind.front();
    EXPECT_EQ(main.closes, 0);
    // The card gone, the window's keys are its steps' again.
    EXPECT_TRUE(press(main.raw(), GDK_KEY_Escape));
    EXPECT_EQ(behind, std::vector<std::string>{"grid Escape"});
}

// One mark in the main window: Tab hands it from the grid's cursor to the
// focus ring (so Return reaches the focused button, not the cursor's tile),
// and a key the grid takes takes the focus off the button.
TEST_F(WindowKeysTest, TheGridCursorAndTheFocusRingAreOneMark) {
    CountedWindow main(Scenes::mainID);
    auto* button = Gtk::make_managed<Gtk::Button>("Add a service");
    int pressed = 0;
    button->signal_clicked().connect([&] { ++pressed; });
    main.window.set_child(*button);
    keepVisible(3);
    channels.showingChannels = true;
    channels.cursor = visibleIDs()[1];
    main.window.set_focus(*button);
    // The grid's own key step, as the root's (the cursor's tile or nothing).
    steps.onGridKey = [this](const std::string& k) {
        behind.push_back("grid " + k);
        return channels.cursor.get().has_value();
    };
    EXPECT_FALSE(press(main.raw(), GDK_KEY_Tab));
    EXPECT_FALSE(channels.cursor.get()) << "Tab left the gold cursor beside the focus ring";
    EXPECT_FALSE(press(main.raw(), GDK_KEY_Return)) << "Return went to the grid, not the focused button";
    EXPECT_EQ(main.window.get_focus(), button);
    // An arrow brings the cursor back and the ring goes.
    steps.onGridKey = [this](const std::string& k) {
        behind.push_back("grid " + k);
        channels.cursor = visibleIDs()[0];
        return true;
    };
    EXPECT_TRUE(press(main.raw(), GDK_KEY_Right));
    EXPECT_EQ(channels.cursor.get(), visibleIDs()[0]);
    EXPECT_EQ(main.window.get_focus(), nullptr);
    // The key that brings the cursor in from a focused button takes its ring too.
    main.window.set_focus(*button);
    EXPECT_TRUE(press(main.raw(), GDK_KEY_Right, GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    EXPECT_EQ(main.window.get_focus(), nullptr) << "the ring stayed on the button beside the cursor";
    // So does the menu's item for it, run as the chord is in the main window.
    main.window.set_focus(*button);
    router.run(ShortcutAction::focusChannels, main.raw());
    EXPECT_EQ(main.window.get_focus(), nullptr) << "the menu's item left the ring on the button";
    EXPECT_EQ(behind, (std::vector<std::string>{"grid Return", "library Return", "page Return", "grid Right",
                                                "library Shift+Ctrl+Right", "page Shift+Ctrl+Right", "focusChannels",
                                                "focusChannels"}));
}

// The focus on a grid tile is the cursor's own: the grid's keys and the
// cursor's command leave it there (the grid moves it to the cursor's tile).
TEST_F(WindowKeysTest, TheFocusOnAGridTileStaysWithTheGridsKeys) {
    CountedWindow main(Scenes::mainID);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    auto* tile = Gtk::make_managed<Gtk::Button>("Open Netflix");
    KeyRouter::markGridTile(GTK_WIDGET(tile->gobj()));
    box->append(*tile);
    main.window.set_child(*box);
    keepVisible(3);
    channels.showingChannels = true;
    channels.cursor = visibleIDs()[0];
    main.window.set_focus(*tile);
    EXPECT_TRUE(press(main.raw(), GDK_KEY_Right));
    EXPECT_EQ(main.window.get_focus(), tile) << "a grid key took the focus off the cursor's tile";
    EXPECT_TRUE(press(main.raw(), GDK_KEY_Right, GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    router.run(ShortcutAction::focusChannels, main.raw());
    EXPECT_EQ(main.window.get_focus(), tile);
    EXPECT_EQ(behind, (std::vector<std::string>{"grid Right", "library Shift+Ctrl+Right", "page Shift+Ctrl+Right",
                                                "focusChannels", "focusChannels"}));
}

}  // namespace
}  // namespace orlen
