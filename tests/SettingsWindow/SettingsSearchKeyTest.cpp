// Ctrl+F in the Settings window, pressed through XTEST: with a toggle focused
// the key path takes it through the search key's find(); with a text field
// focused the key path lets it pass and the window's own shortcut takes it;
// Shift+Ctrl+F is neither. find() answers only for the Settings window, and
// not once it is gone.
#include <gtest/gtest.h>

#include <gtkmm/box.h>

#include "SettingsFixture.hpp"
#include "Shortcuts/KeyRouter.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/KeySteps.hpp"
#include "support/ProgramDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

using test::SettingsScene;

struct KeyScene : SettingsScene {
    ShortcutStore shortcuts{preferences};
    test::KeySteps steps;
    KeyRouter router{shortcuts, steps};
    int asked = 0;
    int found = 0;

    KeyScene() {
        steps.onSettingsSearch = [this](GtkWindow* keyWindow) {
            ++asked;
            const bool took = searchKey.find(keyWindow);
            found += took;
            return took;
        };
        router.installMonitor();
    }
    // Presses `chord` and waits until the key path saw it.
    void press(const std::string& chord, const std::string& seen) {
        ASSERT_TRUE(test::WmDisplay::shared().xdotool("key --clearmodifiers " + chord).status == 0);
        ASSERT_TRUE(MainQueue::runUntil([&] { return router.lastSeen() == seen; }, test::waitCeiling))
            << chord << " arrived as " << router.lastSeen();
        settle();
    }
    void focus(Gtk::Widget& widget) {
        widget.grab_focus();
        ASSERT_TRUE(MainQueue::runUntil([&] { return window->get_focus() && !shell().searchFocused(); },
                                        test::waitCeiling));
    }
};

TEST(SettingsSearchKey, CtrlFReachesTheSearchFieldByBothRoutes) {
    KeyScene scene;
    scene.open();
    auto& shell = scene.shell();
    ASSERT_EQ(scene.searchKey.window(), scene.window->gobj());
    const std::string ctrlF = KeyCombo{"f", true}.display();

    // A toggle has the focus: the key path asks find().
    scene.focus(*scene.panes.toggle);
    scene.press("ctrl+f", ctrlF);
    EXPECT_TRUE(shell.searchFocused());
    EXPECT_EQ(scene.asked, 1);
    EXPECT_EQ(scene.found, 1);

    // A text field has the focus: Ctrl+F is no editing chord, so the key path
    // still takes it over the field, as a menu's key equivalent would.
    scene.focus(*scene.panes.field);
    scene.press("ctrl+f", ctrlF);
    EXPECT_TRUE(shell.searchFocused());
    EXPECT_EQ(scene.asked, 2) << "the key path left an app-wide chord to a text field";
    EXPECT_EQ(scene.found, 2);

    // Shift+Ctrl+F is never taken.
    scene.focus(*scene.panes.toggle);
    KeyCombo shifted{"f", true};
    shifted.shift = true;
    scene.press("ctrl+shift+f", shifted.display());
    EXPECT_FALSE(shell.searchFocused());
    EXPECT_EQ(scene.asked, 2);
}

TEST(SettingsSearchKey, FindAnswersOnlyForTheSettingsWindow) {
    auto other = std::make_unique<Gtk::Window>();
    {
        SettingsScene scene;
        SettingsSearchKey& key = scene.searchKey;
        EXPECT_FALSE(key.find(nullptr)) << "no window has taken the field yet";
        scene.open();
        EXPECT_FALSE(key.find(other->gobj())) << "another window is the key window";
        EXPECT_FALSE(key.find(nullptr));
        scene.panes.toggle->grab_focus();
        ASSERT_FALSE(scene.shell().searchFocused());
        EXPECT_TRUE(key.find(scene.window->gobj()));
        EXPECT_TRUE(scene.shell().searchFocused());

        // Gone with its window (once the shape report let it go): nothing is held any more.
        GtkWindow* was = scene.window->gobj();
        scene.window->unset_child();
        scene.window->destroy();
        scene.window.reset();
        scene.time->advance(WindowShapeReporter::watchSeconds);
        test::drainMainLoop();
        EXPECT_EQ(key.window(), nullptr);
        EXPECT_FALSE(key.find(was));
    }
    other->destroy();
}

TEST(SettingsSearchKey, TheFirstTextFieldIsFoundDepthFirst) {
    EXPECT_EQ(SettingsSearchKey::firstTextField(nullptr), nullptr);
    Gtk::Box outer(Gtk::Orientation::VERTICAL);
    Gtk::Box inner(Gtk::Orientation::VERTICAL);
    Gtk::Entry readOnly, first, second;
    readOnly.set_editable(false);
    inner.append(readOnly);
    inner.append(first);
    outer.append(inner);
    outer.append(second);
    EXPECT_EQ(SettingsSearchKey::firstTextField(&outer), &first);
    EXPECT_EQ(SettingsSearchKey::firstTextField(&second), &second) << "a field is itself the answer";
    Gtk::Box empty;
    EXPECT_EQ(SettingsSearchKey::firstTextField(&empty), nullptr);
    outer.remove(second);
    inner.remove(readOnly);
    inner.remove(first);
    outer.remove(inner);
}

}  // namespace
}  // namespace orlen
