#pragma once
// Where a window's widgets are on the screen, and which part of the monitor
// is free for popups. On X11 the window's origin comes from the X server and
// the free part is the monitor's work area; elsewhere (Wayland) a window does
// not learn its place, and both are unknown.
#include <optional>

#include "QXMenuKit/QXPath.hpp"

namespace Gtk {
class Widget;
}
typedef struct _GdkDisplay GdkDisplay;

namespace qx {

struct QXScreen {
    // `rect` in `widget`'s coordinates, in screen coordinates (logical pixels).
    static std::optional<QXRect> toScreen(Gtk::Widget& widget, const QXRect& rect);
    // The work area of the monitor the widget's window is on.
    static std::optional<QXRect> workArea(Gtk::Widget& widget);
    // The bounds of the widget's window on the screen.
    static std::optional<QXRect> windowBounds(Gtk::Widget& widget);
    // Whether the pointer lies within `widget`'s bounds now.
    static bool pointerInside(Gtk::Widget& widget);
    // The work area of the monitor under the pointer on `display` (X11 only).
    static std::optional<QXRect> workAreaUnderPointer(GdkDisplay* display);
    // Moves a mapped top-level window's frame to a screen point (X11 only;
    // elsewhere the compositor places windows). Answers whether it could.
    static bool moveWindow(Gtk::Widget& window, QXPoint origin);
};

}  // namespace qx
