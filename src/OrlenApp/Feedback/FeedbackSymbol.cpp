/*
 * Draws a named symbol, optionally over a filled disc, inside a fixed square request. The setters
 * only store state and queue a redraw; snapshot_vfunc reads that state when GTK next paints. No
 * setter asks for a new layout, since the requested size depends on the frame given at
 * construction and on nothing that changes later.
 */
#include "Feedback/FeedbackSymbol.hpp"

#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "QXMenuKit/QXSymbol.hpp"

namespace orlen {

FeedbackSymbol::FeedbackSymbol(std::string name, double size, double frame)
    : Glib::ObjectBase("OrlenFeedbackSymbol"), name_(std::move(name)), size_(size), frame_(frame) {
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
}

void FeedbackSymbol::setName(std::string name) {
    if (name == name_) return;
    name_ = std::move(name);
    queue_draw();
}

void FeedbackSymbol::setColor(RGB color) {
    color_ = color;
    queue_draw();
}

void FeedbackSymbol::setDisc(std::optional<GdkRGBA> disc) {
    disc_ = disc;
    queue_draw();
}

void FeedbackSymbol::setScale(double scale, double opacity) {
    scale_ = scale;
    opacity_ = opacity;
    queue_draw();
}

Gtk::SizeRequestMode FeedbackSymbol::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

// Both orientations ask for the same whole number of pixels, rounded up so a fractional frame is
// not cut: 14.5 asks for 15. A baseline of -1 tells GTK there is none.
void FeedbackSymbol::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                                   int& natural_baseline) const {
    minimum = natural = static_cast<int>(std::ceil(frame_));
    minimum_baseline = natural_baseline = -1;
}

void FeedbackSymbol::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (opacity_ <= 0) return;
    GtkSnapshot* s = snapshot->gobj();
    const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
    gtk_snapshot_save(s);
    gtk_snapshot_push_opacity(s, opacity_);
    // Moving to the centre, scaling and moving back keeps the centre fixed: in a 40 by 40 widget
    // at scale 0.5, the corner (0, 0) lands at (10, 10). The translations must stay in this order
    // around the scale.
    graphene_point_t centre = GRAPHENE_POINT_INIT(w / 2, h / 2);
    gtk_snapshot_translate(s, &centre);
    gtk_snapshot_scale(s, static_cast<float>(scale_), static_cast<float>(scale_));
    graphene_point_t back = GRAPHENE_POINT_INIT(-w / 2, -h / 2);
    gtk_snapshot_translate(s, &back);
    if (disc_) {
        // The disc takes the shorter side, so it stays round in an uneven allocation: 40 by 30
        // gives a diameter of 30 starting at x = 5, y = 0.
        const float d = std::min(w, h);
        GskRoundedRect disc;
        graphene_rect_t box = GRAPHENE_RECT_INIT((w - d) / 2, (h - d) / 2, d, d);
        gsk_rounded_rect_init_from_rect(&disc, &box, d / 2);
        gtk_snapshot_push_rounded_clip(s, &disc);
        gtk_snapshot_append_color(s, &*disc_, &box);
        gtk_snapshot_pop(s);
    }
    qx::QXSymbol::draw(*snapshot, name_, qx::QXRect{0, 0, w, h}, size_, qx::QXColor{color_.r, color_.g, color_.b, 1});
    // This pop ends the opacity group and must come before the restore, undoing the push and the
    // save in reverse order.
    gtk_snapshot_pop(s);
    gtk_snapshot_restore(s);
}

}  // namespace orlen
