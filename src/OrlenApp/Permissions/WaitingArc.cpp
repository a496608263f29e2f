/*
 * Draws an arc whose angle follows the frame clock: mapping adds a tick callback that updates
 * `angle_` and queues a redraw, and unmapping removes it, so a hidden arc costs no frames.
 */
#include "OrlenApp/Permissions/WaitingArc.hpp"

#include <gdkmm/frameclock.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include <cmath>

namespace qx {

WaitingArc::WaitingArc(QXWizardColor color) : Glib::ObjectBase("WaitingArc"), color_(color) {
    hideFromAccessibility(*this);
    set_can_target(false);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
}

WaitingArc::~WaitingArc() {
    // `gobj()` can already be null here, when the toolkit's widget went first.
    if (tick_ && gobj()) remove_tick_callback(tick_);
}

void WaitingArc::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int&, int&) const {
    minimum = natural = side;
}

void WaitingArc::on_map() {
    Gtk::Widget::on_map();
    if (tick_ || !animationsOn(*this)) return;
    tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        const gint64 now = clock->get_frame_time();
        if (begun_ < 0) begun_ = now;
        // Frame times are in microseconds. With a turn of 0.9 s, 1.35 s after the first tick gives
        // 1.5 turns, kept as 0.5.
        angle_ = std::fmod((now - begun_) / (turn * 1e6), 1.0);
        queue_draw();
        return true;
    });
}

void WaitingArc::on_unmap() {
    if (tick_) remove_tick_callback(tick_);
    tick_ = 0;
    Gtk::Widget::on_unmap();
}

void WaitingArc::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(side), static_cast<float>(side));
    auto cr =
        Cairo::make_refptr_for_instance(new Cairo::Context(gtk_snapshot_append_cairo(snapshot->gobj(), &area), true));
    // The radius is 5.5, so the outer edge of the 2 wide stroke lands exactly on the 13 × 13 area.
    const double c = side / 2.0, r = c - 1;
    const double start = 2 * M_PI * (0.12 + angle_), end = 2 * M_PI * (0.82 + angle_);
    cr->arc(c, c, r, start, end);
    cr->set_line_width(2);
    cr->set_line_cap(Cairo::Context::LineCap::ROUND);
    cr->set_line_join(Cairo::Context::LineJoin::MITER);
    cr->set_miter_limit(10);
    cr->set_source_rgba(color_.red, color_.green, color_.blue, color_.opacity);
    cr->stroke();
}

}  // namespace qx
