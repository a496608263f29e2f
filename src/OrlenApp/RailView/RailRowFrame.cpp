#include "RailView/RailRowFrame.hpp"

#include <algorithm>
#include <cmath>

#include <gdkmm/frameclock.h>
#include <gtkmm/snapshot.h>

#include "Home/DropLine.hpp"

namespace orlen {

namespace {
GdkRGBA rgba(const RGB& c, double alpha) {
    return GdkRGBA{static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(alpha)};
}
}  // namespace

RailRowFrame::RailRowFrame(std::string key, const Palette& palette)
    : Glib::ObjectBase("OrlenRailRowFrame"), Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), key_(std::move(key)),
      palette_(palette) {}

RailRowFrame::~RailRowFrame() {
    // A frame torn down with its window has lost its tick with it.
    if (tick_ && gobj() && GTK_IS_WIDGET(gobj())) remove_tick_callback(tick_);
}

void RailRowFrame::setChild(Gtk::Widget& child) {
    if (child_) remove(*child_);
    child_ = &child;
    child.set_hexpand(true);
    append(child);
}

void RailRowFrame::setHighlight(RailRules::Highlight target) {
    if (target == target_) return;
    target_ = target;
    fromFill_ = fill_;
    fromRing_ = ring_;
    if (!get_mapped()) {
        // Nothing on screen to ease: the look is simply there when it maps.
        fill_ = target.fill ? 1 : 0;
        ring_ = target.ring ? 1 : 0;
        queue_draw();
        return;
    }
    easeStart_ = 0;
    if (!tick_) tick_ = add_tick_callback(sigc::mem_fun(*this, &RailRowFrame::step));
}

bool RailRowFrame::step(const Glib::RefPtr<Gdk::FrameClock>& clock) {
    const gint64 now = clock->get_frame_time();
    if (!easeStart_) easeStart_ = now;
    const double t = std::clamp(static_cast<double>(now - easeStart_) / (easeSeconds * 1e6), 0.0, 1.0);
    const double eased = 1 - (1 - t) * (1 - t);  // ease-out
    fill_ = fromFill_ + ((target_.fill ? 1.0 : 0.0) - fromFill_) * eased;
    ring_ = fromRing_ + ((target_.ring ? 1.0 : 0.0) - fromRing_) * eased;
    queue_draw();
    if (t < 1) return true;
    tick_ = 0;
    return false;
}

void RailRowFrame::setTint(bool on) {
    if (tint_ == on) return;
    tint_ = on;
    queue_draw();
}

void RailRowFrame::setMark(Mark mark, double leading, double trailing) {
    if (mark_ == mark && leading_ == leading && trailing_ == trailing) return;
    mark_ = mark;
    leading_ = leading;
    trailing_ = trailing;
    queue_draw();
}

void RailRowFrame::setShift(double y) {
    if (shift_ == y) return;
    shift_ = y;
    queue_draw();
}

void RailRowFrame::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    if (shift_ != 0) {
        gtk_snapshot_save(s);
        graphene_point_t by = GRAPHENE_POINT_INIT(0, static_cast<float>(shift_));
        gtk_snapshot_translate(s, &by);
    }
    const float w = static_cast<float>(get_width()), h = static_cast<float>(get_height());
    graphene_rect_t box = GRAPHENE_RECT_INIT(0, 0, w, h);
    GskRoundedRect shape;
    gsk_rounded_rect_init_from_rect(&shape, &box, static_cast<float>(radius));
    if (ring_ > 0.001) {
        GdkRGBA shadow{0, 0, 0, static_cast<float>(0.55 * ring_)};
        gtk_snapshot_append_outset_shadow(s, &shape, &shadow, 0, 0, 0, 5);
    }
    if (fill_ > 0.001 || tint_) {
        gtk_snapshot_push_rounded_clip(s, &shape);
        if (tint_) {
            GdkRGBA c = rgba(palette_.textPrimary, 0.1);
            gtk_snapshot_append_color(s, &c, &box);
        }
        if (fill_ > 0.001) {
            GdkRGBA c = rgba(palette_.signedIn, fillOpacity * fill_);
            gtk_snapshot_append_color(s, &c, &box);
        }
        gtk_snapshot_pop(s);
    }
    if (ring_ > 0.001) {
        const float widths[4] = {3, 3, 3, 3};
        GdkRGBA c = rgba(palette_.signedIn, ring_);
        const GdkRGBA colors[4] = {c, c, c, c};
        gtk_snapshot_append_border(s, &shape, widths, colors);
    }
    Gtk::Box::snapshot_vfunc(snapshot);
    if (mark_ == Mark::outline) {
        const float widths[4] = {2, 2, 2, 2};
        GdkRGBA c = rgba(palette_.signedIn, 1);
        const GdkRGBA colors[4] = {c, c, c, c};
        gtk_snapshot_append_border(s, &shape, widths, colors);
    } else if (mark_ == Mark::line) {
        DropLine line{palette_, false};
        line.paint(*snapshot.get(), qx::QXRect{leading_, -1, std::max(0.0, w - leading_ - trailing_), DropLine::thickness});
    }
    if (shift_ != 0) gtk_snapshot_restore(s);
}

}  // namespace orlen
