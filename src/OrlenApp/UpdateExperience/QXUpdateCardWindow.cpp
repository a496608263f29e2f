#include "UpdateExperience/QXUpdateCardWindow.hpp"

#include "UpdateExperience/QXUpdateCardView.hpp"

namespace qx {

QXUpdateCardWindow::QXUpdateCardWindow(QXUpdateCardView& card, Gtk::Window* host) : card_(card), host_(host) {
    set_title(windowTitle);
    set_decorated(false);
    set_resizable(false);
    set_deletable(false);
    add_css_class("qx-update-card-window");
    if (host_) {
        set_transient_for(*host_);
        set_modal(true);
        set_destroy_with_parent(true);
    }
    // Closing from outside (the window manager's keys) is refused: the card
    // goes through its buttons.
    signal_close_request().connect([] { return true; }, false);
    set_child(card_);
}

}  // namespace qx
