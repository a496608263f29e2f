#pragma once
// The real pointer on the program's display (WmDisplay): moved through XTEST
// to the middle of a widget of a window, then `then` ("click 1"...), and the
// events it made delivered to the toolkit.
#include <string>

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include "support/Waits.hpp"
#include "support/WmDisplay.hpp"

// After the toolkit's C++ headers: Xlib's macros clash with theirs.
#include <gdk/x11/gdkx.h>

namespace orlen::test {

inline void pointTo(Gtk::Window& window, Gtk::Widget& widget, const std::string& then = "") {
    double wx = 0, wy = 0, tx = 0, ty = 0;
    widget.translate_coordinates(window, widget.get_width() / 2.0, widget.get_height() / 2.0, wx, wy);
    gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &tx, &ty);
    const auto xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window.gobj())));
    auto r = WmDisplay::shared().xdotool("mousemove --window " + std::to_string(xid) + " " +
                                         std::to_string(static_cast<int>(wx + tx)) + " " +
                                         std::to_string(static_cast<int>(wy + ty)) + (then.empty() ? "" : " " + then));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(waitInputDelivered(GTK_WIDGET(window.gobj())));
}

}  // namespace orlen::test
