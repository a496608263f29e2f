// The window id a verification report names: the first mapped top-level
// window of the program on its own Xvfb, passing over one that is not mapped.
#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <gdk/x11/gdkx.h>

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

// A window made in C (the toolkit's file chooser is one) is read from the C
// window itself: its id is found and no gtkmm wrapper is made for it (one
// would outlive the window).
TEST(QuickX11Window, AWindowMadeInCGivesItsIDAndGainsNoWrapper) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    test::TestApplication application("com.marivone.orlen.firstwindowc");
    ASSERT_TRUE(application->register_application());
    GtkWindow* raw = GTK_WINDOW(gtk_window_new());
    gtk_window_set_application(raw, application->gobj());
    gtk_window_set_default_size(raw, 120, 80);
    gtk_window_present(raw);
    ASSERT_TRUE(MainQueue::runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(raw)); }, test::waitCeiling));
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(raw));
    ASSERT_TRUE(surface && GDK_IS_X11_SURFACE(surface));
    EXPECT_EQ(QuickX11Window::firstMappedWindow(), gdk_x11_surface_get_xid(surface));
    EXPECT_EQ(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(raw)), nullptr)
        << "looking for the first window made a gtkmm wrapper for it";
    gtk_window_destroy(raw);
    test::drainMainLoop();
}

}  // namespace
}  // namespace orlen
