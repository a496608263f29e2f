/*
 * Builds the state objects in order from one file-backed Defaults, which a caller can fill first,
 * and opens a window only once present() is called. Teardown goes the other way: the window is
 * destroyed, the main loop drained, and only then do the members go.
 */
#pragma once
// A window of its own over fresh preferences, presence, navigation and shell
// states and shortcuts, on this program's private display.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "HomeGridSupport.hpp"
#include "MediaShell/ShellState.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/Waits.hpp"
#include "support/WmDisplay.hpp"
#include "support/RecordedShellActions.hpp"

namespace orlen::test {

struct StateFixture {
    // Declared first so that it is destroyed last, after the objects constructed from it.
    std::unique_ptr<Defaults> prefs;
    std::unique_ptr<ChannelPresence> presence;
    std::unique_ptr<ChannelState> state;
    test::RecordedShellActions shellActions;
    ShellState shell{shellActions};
    std::unique_ptr<ShortcutStore> shortcuts;
    std::unique_ptr<Gtk::Window> window;

    explicit StateFixture(const std::function<void(Defaults&)>& preferences = {}) {
        prefs = std::make_unique<Defaults>("com.marivone.orlen", freshFolder("shelf"), Defaults::Mode::File);
        // Runs before the objects below are constructed, so their constructors already find these
        // values set.
        if (preferences) preferences(*prefs);
        presence = std::make_unique<ChannelPresence>(*prefs, ChannelPresence::Verification{}, ChannelPresence::LiveSetup{{}, std::make_shared<ManualClock>()});
        state = std::make_unique<ChannelState>(std::nullopt, *prefs);
        shortcuts = std::make_unique<ShortcutStore>(*prefs);
    }
    ~StateFixture() {
        if (window) {
            window->unset_child();
            window->destroy();
        }
        // Runs even without a window, while the members still exist for queued callbacks that use
        // them.
        drainMainLoop();
    }
    // Puts `child` in a window `width` × `height` and waits until it is drawn and active.
    void present(Gtk::Widget& child, int width = 1280, int height = 800) {
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(width, height);
        window->set_child(child);
        window->present();
        // Mapped is not enough, since typed keys need an active window; a timeout records a
        // failure but the test continues.
        EXPECT_TRUE(MainQueue::runUntil([&] { return child.get_mapped() && window->is_active(); }, waitCeiling));
        EXPECT_TRUE(waitFrames(GTK_WIDGET(window->gobj())));
    }
};

}  // namespace orlen::test
