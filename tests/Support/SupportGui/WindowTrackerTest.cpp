// The window tracker over real toplevels under the test's window manager:
// each tracker tells its own center, follows every window on its own, and
// tells nothing more once it is gone.
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <memory>
#include <vector>

#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/WindowTracker.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/Waits.hpp"
#include "support/WmDisplay.hpp"

using namespace orlen;

ORLEN_TEST_FILE_DRAWS();

namespace {

// What one center heard from its tracker.
struct Heard {
    NotificationCenter center;
    int keys = 0;
    int active = 0;
    std::vector<NotificationCenter::Token> tokens;
    Heard() {
        tokens.push_back(center.observe(WindowTracker::didBecomeKey, [this](const Notification&) { ++keys; }));
        tokens.push_back(center.observe(WindowTracker::didBecomeActive, [this](const Notification&) { ++active; }));
    }
};

void present(Gtk::Window& window, const char* title) {
    window.set_title(title);
    window.set_default_size(240, 120);
    window.present();
}

}  // namespace

TEST(WindowTracker, TwoTrackersEachTellTheirOwnCenterAndAGoneOneTellsNothing) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    Heard first, second;
    auto firstTracker = std::make_unique<WindowTracker>(first.center);
    WindowTracker secondTracker(second.center);
    firstTracker->start();
    secondTracker.start();
    ASSERT_TRUE(firstTracker->following());
    ASSERT_TRUE(secondTracker.following());

    Gtk::Window one;
    present(one, "tracker one");
    ASSERT_TRUE(MainQueue::runUntil([&] { return first.keys > 0 && second.keys > 0; }, test::waitCeiling))
        << "first " << first.keys << ", second " << second.keys;
    ASSERT_TRUE(MainQueue::runUntil([&] { return first.active > 0 && second.active > 0; }, test::waitCeiling));
    EXPECT_TRUE(firstTracker->applicationActive());
    EXPECT_TRUE(secondTracker.applicationActive());

    // The first tracker goes; focus moving to a new window reaches only the second.
    firstTracker.reset();
    const int firstKeys = first.keys, secondKeys = second.keys;
    Gtk::Window two;
    present(two, "tracker two");
    ASSERT_TRUE(MainQueue::runUntil([&] { return two.is_active() && second.keys > secondKeys; }, test::waitCeiling));
    one.present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return one.is_active() && second.keys > secondKeys + 1; }, test::waitCeiling));
    EXPECT_TRUE(test::drainMainLoop());
    EXPECT_EQ(first.keys, firstKeys);
    one.set_visible(false);
    two.set_visible(false);
    EXPECT_TRUE(test::drainMainLoop());
}
