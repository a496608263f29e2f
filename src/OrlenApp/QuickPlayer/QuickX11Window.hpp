#pragma once
// What the Quick Player asks of an X11 window manager that GTK 4 no longer
// offers: keeping a window above the others (Float on Top, through the
// window manager's _NET_WM_STATE_ABOVE). On Wayland the compositor decides
// and these calls answer false: the menu item is hidden there.
#include <gtkmm/window.h>

namespace orlen::QuickX11Window {

// Whether the window is on an X11 display (and realized).
bool available(Gtk::Window& window);
// Asks the window manager to keep the window above others, or not; false when
// there is no X11 window to ask about.
bool setAbove(Gtk::Window& window, bool above);
// Whether the window manager has it above others now.
bool isAbove(Gtk::Window& window);

}  // namespace orlen::QuickX11Window
