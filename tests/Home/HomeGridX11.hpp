#pragma once
// The X display under a home fixture's window, for tests that type keys and
// move the pointer through XTEST. Include after every toolkit C++ header:
// Xlib's macros clash with their names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

#include "HomeGridSupport.hpp"
#include "Platform/PointerSink.hpp"

namespace orlen::test {

inline Display* xdisplay(HomeFixture& f) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(f.window->gobj()));
    return GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
}

inline Window xid(HomeFixture& f) {
    return gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(f.window->gobj())));
}

// Where (x, y) of the home widget lies on the root window.
inline PointerSink::Point onRoot(HomeFixture& f, double x, double y) {
    Display* x11 = xdisplay(f);
    double wx = 0, wy = 0;
    f.home->translate_coordinates(*f.window, x, y, wx, wy);
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(x11, xid(f), DefaultRootWindow(x11), static_cast<int>(wx), static_cast<int>(wy), &rx, &ry,
                          &child);
    return {rx, ry};
}

// Types one key and waits until the window has had it.
inline void press(HomeFixture& f, KeySym sym) {
    Display* x11 = xdisplay(f);
    KeyCode code = XKeysymToKeycode(x11, sym);
    ASSERT_NE(code, 0);
    XTestFakeKeyEvent(x11, code, True, CurrentTime);
    XTestFakeKeyEvent(x11, code, False, CurrentTime);
    XSync(x11, False);
    EXPECT_TRUE(waitInputDelivered(GTK_WIDGET(f.window->gobj())));
}

}  // namespace orlen::test
