#pragma once
// Measures a widget again once the frame being drawn is out. A container that
// makes children as it places them learns its true size inside its own
// allocation, but a resize asked there marks it and every container above it
// unplaced after the frame has placed them, and the frame then draws them
// unplaced (the toolkit's "Trying to snapshot ... without a current
// allocation"). One request at a time; none after the widget has gone.
#include <glibmm/main.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

namespace orlen {

class CSResizeAfterFrame {
public:
    explicit CSResizeAfterFrame(Gtk::Widget& widget) : widget_(widget) {}
    ~CSResizeAfterFrame() { idle_.disconnect(); }
    CSResizeAfterFrame(const CSResizeAfterFrame&) = delete;
    CSResizeAfterFrame& operator=(const CSResizeAfterFrame&) = delete;

    void ask() {
        if (idle_.connected()) return;
        // An idle turn comes after the frame being drawn.
        idle_ = Glib::signal_idle().connect(
            [this] {
                widget_.queue_resize();
                return false;
            },
            Glib::PRIORITY_DEFAULT_IDLE);
    }

private:
    Gtk::Widget& widget_;
    sigc::connection idle_;
};

}  // namespace orlen
