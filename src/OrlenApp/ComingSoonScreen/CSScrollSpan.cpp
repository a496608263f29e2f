/*
 * Turns a widget's position in the nearest scrolled window's view into the stretch of the widget
 * on show, and keeps the widget measured anew as that window scrolls.
 */
#include "ComingSoonScreen/CSScrollSpan.hpp"

#include <gtkmm/scrolledwindow.h>

namespace orlen {

std::optional<std::pair<double, double>> CSScrollSpan::of(Gtk::Widget& self) {
    Gtk::ScrolledWindow* scroller = nullptr;
    for (auto* up = self.get_parent(); up && !scroller; up = up->get_parent())
        scroller = dynamic_cast<Gtk::ScrolledWindow*>(up);
    if (!scroller || !scroller->get_child()) return std::nullopt;
    const bool across = orientation_ == Gtk::Orientation::HORIZONTAL;
    auto adjustment = across ? scroller->get_hadjustment() : scroller->get_vadjustment();
    // The handler keeps the `self` it was connected with, so one span serves one widget, which
    // must outlive it.
    if (adjustment != followed_) {
        moved_.disconnect();
        followed_ = adjustment;
        if (followed_) moved_ = followed_->signal_value_changed().connect([&self] { self.queue_resize(); });
    }
    // The view is the scrolled window's child: where our origin sits in it
    // already counts the scrolling.
    Gtk::Widget& view = *scroller->get_child();
    const double size = across ? view.get_width() : view.get_height();
    graphene_point_t at;
    const graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
    if (size <= 0 || !gtk_widget_compute_point(self.gobj(), view.gobj(), &origin, &at)) return std::nullopt;
    // With our origin 300 above the top of a view 600 tall, `at.y` is -300 and the span is [300,
    // 900), not cut to the widget's own size.
    const double start = -(across ? at.x : at.y);
    return std::pair{start, start + size};
}

}  // namespace orlen
