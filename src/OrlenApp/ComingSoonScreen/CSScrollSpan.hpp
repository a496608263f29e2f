#pragma once
// What of a widget inside a scrolled window shows: the span, along one
// direction, of the widget's own coordinates that the window's view covers
// now. The first look finds the nearest scrolled window above the widget and
// from then on queues a resize of the widget whenever that window scrolls in
// that direction, so a widget that makes its children on demand sees every
// move. A resize, not only a new allocation: the toolkit runs a widget queued
// for allocation alone from the containers above it without placing those
// again, and a child made there (a resize of the widget) leaves the ones
// between it and the nearest container placed from its parent marked unplaced
// when the frame draws them. A resize has every container above placed anew.
// Main thread only.
#include <optional>
#include <utility>

#include <glibmm/refptr.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/enums.h>
#include <gtkmm/widget.h>
#include <sigc++/connection.h>

namespace orlen {

class CSScrollSpan {
public:
    explicit CSScrollSpan(Gtk::Orientation orientation) : orientation_(orientation) {}
    ~CSScrollSpan() { moved_.disconnect(); }
    CSScrollSpan(const CSScrollSpan&) = delete;
    CSScrollSpan& operator=(const CSScrollSpan&) = delete;

    // [start, end) in `self`'s coordinates; none when no scrolled window
    // holds it or its view has no size yet.
    std::optional<std::pair<double, double>> of(Gtk::Widget& self);

private:
    Gtk::Orientation orientation_;
    Glib::RefPtr<Gtk::Adjustment> followed_;
    sigc::connection moved_;
};

}  // namespace orlen
