#pragma once
// What the Quick Player asks of an X11 window manager that GTK 4 no longer
// offers: keeping a window above the others (Float on Top, through the
// window manager's _NET_WM_STATE_ABOVE). On Wayland the compositor decides
// and these calls answer false or nothing: the menu item is hidden there, and
// the compositor places new windows. Also what placing a new player needs:
// the monitors with their work areas, the pointer, and a move.
#include <optional>
#include <vector>

#include <gtkmm/window.h>

#include "OrlenApp/QuickPlayer/QuickPlacement.hpp"

namespace orlen::QuickX11Window {

// Whether the window is on an X11 display (and realized).
bool available(Gtk::Window& window);
// Asks the window manager to keep the window above others, or not; false when
// there is no X11 window to ask about.
bool setAbove(Gtk::Window& window, bool above);
// Whether the window manager has it above others now.
bool isAbove(Gtk::Window& window);

// The default display's monitors with their work areas (X11 only; empty
// elsewhere), and the pointer on the screen.
std::vector<QuickPlacement::Monitor> monitors();
std::optional<QuickPlacement::Point> pointer();
// Moves a mapped window's top-left corner to (x, y) of the screen; false
// without an X11 window.
bool moveTo(Gtk::Window& window, double x, double y);
// A mapped window's top-left corner on the screen; none without an X11 window.
std::optional<QuickPlacement::Point> position(Gtk::Window& window);
// Resizes a mapped window's surface (GTK 4 takes a new default size only
// before the window is first shown); false without an X11 window.
bool resizeTo(Gtk::Window& window, int width, int height);
// Puts a mapped window below the others (the window manager restacks its
// frame); false without an X11 window.
bool lower(Gtk::Window& window);
// The window manager's stacking order of its windows, bottom first
// (_NET_CLIENT_LIST_STACKING), and a window's X11 id (0 without one).
std::vector<unsigned long> stacking();
unsigned long xid(Gtk::Window& window);
// The X11 id of this program's first mapped top-level window (in the
// toolkit's list of top-levels), 0 on Wayland or with none mapped.
unsigned long firstMappedWindow();

// The aspect the window manager keeps when the user resizes the window
// (WM_NORMAL_HINTS' aspect, width over height), or none. GTK writes the hints
// afresh whenever it lays the window out, so `keepAspect` writes the aspect
// again after each layout of the window's surface until it is given none.
void keepAspect(Gtk::Window& window, std::optional<QuickSize> aspect);
std::optional<QuickSize> aspect(Gtk::Window& window);

}  // namespace orlen::QuickX11Window
