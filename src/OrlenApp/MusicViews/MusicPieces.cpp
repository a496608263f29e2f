/*
 * Gives widgets an accessible name that can be read back, turns pointer crossings into a flag, and
 * paints rounded shapes behind a box's children. The painted box works in two stages: its fill,
 * outline and shadow setters store values and queue a redraw, and the snapshot reads them all at
 * the next paint.
 */
#include "MusicViews/MusicPieces.hpp"

#include <algorithm>

#include <gtk/gtk.h>

namespace orlen {

namespace {

constexpr const char* labelKey = "orlen-music-accessible-label";

}  // namespace

void MusicLabel::set(Gtk::Widget& widget, const std::string& text) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
    // GTK has no call that reads an accessible property back, so a copy is kept on the widget.
    // GLib frees it with g_free when another label replaces it or the widget goes.
    g_object_set_data_full(G_OBJECT(widget.gobj()), labelKey, g_strdup(text.c_str()), g_free);
}

std::string MusicLabel::of(const Gtk::Widget& widget) {
    const auto* text = static_cast<const char*>(g_object_get_data(G_OBJECT(widget.gobj()), labelKey));
    return text ? text : "";
}

Gtk::Label& oneLine(Gtk::Label& label) {
    label.set_xalign(0);
    label.set_ellipsize(Pango::EllipsizeMode::END);
    label.set_single_line_mode(true);
    label.set_max_width_chars(1);
    label.set_hexpand(true);
    return label;
}

// The handlers hold `this` while the widget keeps the controller, so a Hover must stay at its
// address for as long as the widget can report the pointer.
Hover::Hover(Gtk::Widget& widget, std::function<void()> changed) : motion_(Gtk::EventControllerMotion::create()) {
    motion_->signal_enter().connect([this, changed](double, double) {
        if (on_) return;
        on_ = true;
        if (changed) changed();
    });
    motion_->signal_leave().connect([this, changed] {
        if (!on_) return;
        on_ = false;
        if (changed) changed();
    });
    widget.add_controller(motion_);
}

RoundedBox::RoundedBox(Gtk::Orientation orientation, int spacing)
    : Glib::ObjectBase("OrlenMusicRoundedBox"), Gtk::Box(orientation, spacing) {}

void RoundedBox::setFill(std::optional<RGB> color, double alpha) {
    fill_ = color;
    fillAlpha_ = alpha;
    queue_draw();
}

void RoundedBox::setOutline(std::optional<RGB> color, double alpha) {
    outline_ = color;
    outlineAlpha_ = alpha;
    queue_draw();
}

void RoundedBox::setShadow(double alpha, double blur, double down) {
    shadowAlpha_ = alpha;
    shadowBlur_ = blur;
    shadowDown_ = down;
    // The shadow falls outside the box's own bounds, where hidden overflow would cut it off.
    set_overflow(Gtk::Overflow::VISIBLE);
    queue_draw();
}

// Paints from back to front: shadow, fill, outline, then the children on top.
void RoundedBox::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const float W = float(get_width()), H = float(get_height());
    if ((fill_ || outline_ || shadowAlpha_ > 0) && W > 0 && H > 0) {
        GtkSnapshot* s = snapshot->gobj();
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, W, H);
        GskRoundedRect rounded;
        // A negative radius gives a capsule: a box of 120 by 32 gets min(120, 32) / 2 = 16.
        const float r = radius_ < 0 ? std::min(W, H) / 2 : float(radius_);
        gsk_rounded_rect_init_from_rect(&rounded, &bounds, r);
        if (shadowAlpha_ > 0) {
            const GdkRGBA black{0, 0, 0, float(shadowAlpha_)};
            gtk_snapshot_append_outset_shadow(s, &rounded, &black, 0, float(shadowDown_), 0, float(shadowBlur_));
        }
        if (fill_) {
            const GdkRGBA c = fill_->gdk(fillAlpha_);
            gtk_snapshot_push_rounded_clip(s, &rounded);
            gtk_snapshot_append_color(s, &c, &bounds);
            gtk_snapshot_pop(s);
        }
        if (outline_) {
            const float widths[4] = {1, 1, 1, 1};
            const GdkRGBA c = outline_->gdk(outlineAlpha_);
            const GdkRGBA colors[4] = {c, c, c, c};
            gtk_snapshot_append_border(s, &rounded, widths, colors);
        }
    }
    Gtk::Box::snapshot_vfunc(snapshot);
}

}  // namespace orlen
