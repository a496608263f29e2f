#pragma once
// A pane's switch shown `on`, set only when it reads otherwise: setting a
// switch ends the slide a click (or a screen reader's toggle) started, and the
// flip with it, so a pane's redraw falling within the slide would take a
// person's flip back.
#include <gtkmm/switch.h>

namespace orlen {

inline void showActive(Gtk::Switch& control, bool on) {
    if (control.get_active() != on) control.set_active(on);
}

}  // namespace orlen
