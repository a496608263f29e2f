#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "QXMenuKit/QXToplevelSizeGuard.hpp"

namespace orlen {
namespace {

constexpr auto byWindow = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DATA);

bool asksWindowItsSize(GdkSurface* surface, GtkWidget* window) {
    return g_signal_handler_find(surface, byWindow, g_signal_lookup("compute-size", GDK_TYPE_TOPLEVEL), 0, nullptr,
                                 nullptr, window) != 0;
}

// A window made before the guard and one made after: once each is destroyed,
// its surface (held on, as the display's pending notices about it hold it)
// has no size handler left that names the window.
TEST(ToplevelSizeGuard, ADestroyedWindowsSurfaceNoLongerAsksTheWindowItsSize) {
    ASSERT_TRUE(gtk_init_check());
    for (const bool madeFirst : {true, false}) {
        SCOPED_TRACE(madeFirst ? "window made before the guard" : "window made after the guard");
        GtkWidget* early = madeFirst ? gtk_window_new() : nullptr;
        {
            qx::QXToplevelSizeGuard guard;
            GtkWidget* window = early ? early : gtk_window_new();
            gtk_widget_realize(window);
            GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
            ASSERT_TRUE(surface && GDK_IS_TOPLEVEL(surface));
            g_object_ref(surface);
            EXPECT_TRUE(asksWindowItsSize(surface, window)) << "the toolkit's size handler was not found";
            gtk_window_destroy(GTK_WINDOW(window));
            EXPECT_FALSE(asksWindowItsSize(surface, window));
            g_object_unref(surface);
        }
    }
}

}  // namespace
}  // namespace orlen
