/*
 * Turns a point on the root window into a real left click, and finds where a window's content lies
 * on that root. The connection that sends events is opened lazily by unavailable, which click
 * calls first, so sink_ is set by the time it is used.
 */
#include "ComingSoonScreen/CSXTestClicker.hpp"

#include <cmath>

#include <gtkmm/window.h>

#include "Platform/PointerSink.hpp"

// After the toolkit's C++ headers: Xlib's macros clash with theirs.
#include <gdk/x11/gdkx.h>

namespace orlen {

CSXTestClicker::CSXTestClicker() = default;
CSXTestClicker::~CSXTestClicker() = default;

std::optional<std::string> CSXTestClicker::unavailable() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return std::string(noWayland);
    // Opening is tried once; a failure is remembered, and later calls return the same error_.
    if (!tried_) {
        tried_ = true;
        sink_ = PointerSink::xtest(gdk_display_get_name(display), &error_);
    }
    if (!sink_) return error_;
    return std::nullopt;
}

std::optional<CSPressPlan::Clicker::Point> CSXTestClicker::origin(Gtk::Window& window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gobj()));
    // A window not yet realized has no surface, hence no origin.
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
    Display* x = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    ::Window child = 0;
    int rx = 0, ry = 0;
    if (!XTranslateCoordinates(x, gdk_x11_surface_get_xid(surface), DefaultRootWindow(x), 0, 0, &rx, &ry, &child))
        return std::nullopt;
    double tx = 0, ty = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &tx, &ty);
    return Point{rx + tx, ry + ty};
}

bool CSXTestClicker::click(Point screen) {
    if (unavailable()) return false;
    const PointerSink::Point p{std::lround(screen.x), std::lround(screen.y)};
    // Stops at the first step that fails: no press without the move, no release without the press.
    return sink_->moveTo(p) && sink_->button(PointerSink::Button::left, true) &&
           sink_->button(PointerSink::Button::left, false);
}

}  // namespace orlen

// The sources compiled after this one in a batch never see Xlib's macros.
#undef None
#undef Status
#undef Bool
#undef True
#undef False
#undef Success
