// The window id a verification report names: the first mapped top-level
// window of the program on its own Xvfb, passing over one that is not mapped.
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "OrlenApp/QuickPlayer/QuickX11Window.hpp"
#include "Platform/MainQueue.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestApplication.hpp"
#include "support/Waits.hpp"
#include "support/WmDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

TEST(QuickX11Window, TheFirstMappedTopLevelGivesTheReportsWindowID) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    test::TestApplication application("com.marivone.orlen.firstwindow");
    ASSERT_TRUE(application->register_application());
    EXPECT_EQ(QuickX11Window::firstMappedWindow(), 0u);
    // Listed first, realized (it has an X11 window) but never shown.
    auto* hidden = new Gtk::Window;
    application->add_window(*hidden);
    gtk_widget_realize(GTK_WIDGET(hidden->gobj()));
    ASSERT_NE(QuickX11Window::xid(*hidden), 0u);
    EXPECT_EQ(QuickX11Window::firstMappedWindow(), 0u);
    auto* shown = new Gtk::Window;
    application->add_window(*shown);
    shown->set_default_size(120, 80);
    shown->present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return shown->get_mapped(); }, test::waitCeiling));
    auto id = QuickX11Window::xid(*shown);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(QuickX11Window::firstMappedWindow(), id);
    shown->destroy();
    test::drainMainLoop();
    delete shown;
    EXPECT_EQ(QuickX11Window::firstMappedWindow(), 0u);
    hidden->destroy();
    test::drainMainLoop();
    delete hidden;
}

}  // namespace
}  // namespace orlen
