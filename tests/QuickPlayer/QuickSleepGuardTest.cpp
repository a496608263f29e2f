// The display-sleep inhibitor against a session manager of the test's own on
// the program's own session bus: Inhibit with the idle flag (8) and the reason
// while playing, Uninhibit with the same cookie on pause and when the player
// goes, nothing twice.
#include <atomic>
#include <mutex>
#include <thread>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "FakeSessionManager.hpp"
#include "OrlenApp/QuickPlayer/QuickSleepGuard.hpp"
#include "Platform/MainQueue.hpp"
#include "support/TestApplication.hpp"
#include "support/Waits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"
#include "OwnSessionBus.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

using test::SessionManager;

TEST(QuickSleepGuard, HoldsTheIdleInhibitorOnlyWhilePlaying) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    SessionManager manager;
    ASSERT_TRUE(manager.start()) << "no session bus, or the session manager's name is taken";
    // The toolkit looks for the session manager when the application starts.
    test::TestApplication app("com.marivone.orlen.sleeptest");
    ASSERT_TRUE(app->register_application());
    auto* window = new Gtk::Window();
    app->add_window(*window);
    window->present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return window->get_mapped(); }, test::waitCeiling));
    {
        QuickSleepGuard guard(app.get(), window);
        guard.follow(false);  // paused: nothing to give back
        EXPECT_FALSE(guard.held());
        guard.follow(true);
        guard.follow(true);  // held once
        EXPECT_TRUE(guard.held());
        guard.follow(false);
        EXPECT_FALSE(guard.held());
        guard.follow(true);  // playing again; the player then goes
    }
    // The toolkit sends Uninhibit without waiting for its answer.
    ASSERT_TRUE(MainQueue::runUntil([&] { return manager.calls().size() >= 4; }, test::waitCeiling));
    auto calls = manager.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].method, "Inhibit");
    EXPECT_EQ(calls[0].flags, 8u);
    EXPECT_EQ(calls[0].reason, QuickSleepGuard::reason);
    EXPECT_EQ(calls[1].method, "Uninhibit");
    EXPECT_EQ(calls[1].cookie, calls[0].cookie);
    EXPECT_EQ(calls[2].method, "Inhibit");
    EXPECT_EQ(calls[3].method, "Uninhibit");
    EXPECT_EQ(calls[3].cookie, calls[2].cookie);
    window->destroy();
    test::drainMainLoop();
    delete window;
}

}  // namespace
}  // namespace orlen
