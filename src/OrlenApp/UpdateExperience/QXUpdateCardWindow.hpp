#pragma once
// The window the pending-update card lives in: undecorated, not resizable,
// not deletable (the card leaves only through its buttons). With a host
// window it is modal and transient for it, so the desktop keeps it over the
// host as a sheet; without one it is a free window the window manager places.
// A close request (the window manager's keys, or close()) is refused: its
// owner takes it down with hide() or destroy() when a button asked for it.
// Main thread only.
#include <gtkmm/window.h>

#include "QXMenuKit/QXColor.hpp"

namespace qx {

class QXUpdateCardView;

class QXUpdateCardWindow : public Gtk::Window {
public:
    static constexpr const char* windowTitle = "Software Update";

    // Holds `card` (its child); `host` may be none.
    QXUpdateCardWindow(QXUpdateCardView& card, Gtk::Window* host);

    QXUpdateCardView& card() { return card_; }
    Gtk::Window* host() const { return host_; }

private:
    QXUpdateCardView& card_;
    Gtk::Window* host_;
};

}  // namespace qx
