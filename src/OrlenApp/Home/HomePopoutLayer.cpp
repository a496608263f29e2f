/*
 * Keeps a small list of tile copies that fade and scale over the grid, at most one of them not
 * leaving. Showing a target starts or reverses their animations, the motion driver's frames drop
 * the finished ones and ask for a redraw, and the snapshot draws the rest around their anchors.
 * Each copy's place is looked up anew whenever it is drawn, so it follows its tile.
 */
#include "Home/HomePopoutLayer.hpp"

#include <algorithm>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

#include "Home/ChannelTile.hpp"
#include "Home/GridFocusLook.hpp"
#include "Home/HomeTileCell.hpp"
#include "QXMenuKit/QXPaint.hpp"

namespace orlen {

HomePopoutLayer::HomePopoutLayer()
    : Glib::ObjectBase("OrlenHomePopoutLayer"), driver_(*this, [this](double now) { return frame(now); }) {
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr);
    set_can_target(false);
    set_can_focus(false);
    set_overflow(Gtk::Overflow::VISIBLE);
}

HomePopoutLayer::~HomePopoutLayer() = default;

void HomePopoutLayer::show(std::optional<Target> target, bool reduceMotion) {
    const double now = motionNow();
    reduceMotion_ = reduceMotion;
    const MotionCurve curve = GridFocusLook::curve();
    bool kept = false;
    for (auto& copy : copies_) {
        if (target && !copy.leaving && copy.target.channel.id == target->channel.id) {
            copy.target = *target;
            kept = true;
        } else if (!copy.leaving) {
            // The old copy stays in the list to fade out while the new one fades in.
            copy.leaving = true;
            copy.appear.animate(0, curve, now);
        } else if (target && copy.target.channel.id == target->channel.id) {
            // Coming back before it was gone: it grows again from where it is.
            copy.target = *target;
            copy.leaving = false;
            copy.appear.animate(1, curve, now);
            kept = true;
        }
    }
    if (target && !kept) {
        // Reached only when no copy has this id, so an id never appears twice. Appended last, it
        // is drawn above those leaving.
        Copy copy{*target, {}, AnimatedValue(0), false};
        copy.appear.animate(1, curve, now);
        copies_.push_back(std::move(copy));
    }
    driver_.start();
    queue_draw();
}

bool HomePopoutLayer::frame(double now) {
    std::erase_if(copies_, [&](const Copy& c) { return gone(c, now); });
    queue_draw();
    return moving(now);
}

HomePopoutLayer::Drawn HomePopoutLayer::drawnOf(const Copy& copy, double now) const {
    Drawn d;
    d.id = copy.target.channel.id;
    d.frame = copy.lastFrame;
    // Without a frame from the lookup, the copy stays where it was last drawn.
    if (frames_)
        if (auto f = frames_(d.id)) d.frame = *f;
    d.anchor = copy.target.anchor;
    double a = std::clamp(copy.appear.value(now), 0.0, 1.0);
    d.opacity = a;
    // Full size is the pop-out's scale; on the way in and out the copy
    // shrinks by 1 / scale, to the tile's own size. Reduced motion never scales.
    double full = reduceMotion_ ? 1 : copy.target.scale;
    // At scale 1.38 this runs from about 0.725 to 1, so the drawn scale goes from 1 through 1.19
    // halfway to 1.38.
    double along = reduceMotion_ ? 1 : (1 / copy.target.scale) + (1 - 1 / copy.target.scale) * a;
    d.scale = full * along;
    d.ring = copy.target.ring.has_value();
    d.leaving = copy.leaving;
    return d;
}

bool HomePopoutLayer::moving(double now) const {
    return std::any_of(copies_.begin(), copies_.end(), [&](const Copy& c) { return c.appear.moving(now); });
}

// Stillness alone is not enough: a copy that has fully arrived is also at rest and must stay.
bool HomePopoutLayer::gone(const Copy& copy, double now) { return copy.leaving && !copy.appear.moving(now); }

std::vector<HomePopoutLayer::Drawn> HomePopoutLayer::drawn(double now) const {
    std::vector<Drawn> out;
    for (const auto& copy : copies_)
        if (!gone(copy, now)) out.push_back(drawnOf(copy, now));
    return out;
}

void HomePopoutLayer::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double now = motionNow();
    GtkSnapshot* s = snapshot->gobj();
    for (auto& copy : copies_) {
        // A finished copy can still be listed here, since only frame() erases it.
        if (gone(copy, now)) continue;
        Drawn d = drawnOf(copy, now);
        copy.lastFrame = d.frame;
        if (d.frame.empty() || d.opacity <= 0) continue;
        gtk_snapshot_save(s);
        graphene_point_t pivot = GRAPHENE_POINT_INIT(static_cast<float>(d.frame.x + d.anchor.x * d.frame.width),
                                                     static_cast<float>(d.frame.y + d.anchor.y * d.frame.height));
        // Moving to the pivot, scaling and moving back keeps the anchor point fixed: an anchor x
        // of 0 holds the left edge still and the copy grows to the right.
        gtk_snapshot_translate(s, &pivot);
        gtk_snapshot_scale(s, static_cast<float>(d.scale), static_cast<float>(d.scale));
        graphene_point_t back = GRAPHENE_POINT_INIT(-pivot.x, -pivot.y);
        gtk_snapshot_translate(s, &back);
        gtk_snapshot_push_opacity(s, d.opacity);
        // The shadow lies under the grown copy at its own size, whatever the scale.
        const double pixels = get_scale_factor() * d.scale;
        ChannelTile::paintShadow(*snapshot, d.frame, shadowOpacity, shadowRadius / d.scale, shadowY / d.scale, pixels);
        ChannelTile::paint(*snapshot, copy.target.channel, copy.target.pictures, {copy.target.signedIn, 0, pixels},
                           d.frame);
        if (copy.target.ring) HomeTileCell::paintRing(*snapshot, d.frame, *copy.target.ring);
        // The opacity was pushed inside the saved transform, so it is popped before the restore.
        gtk_snapshot_pop(s);
        gtk_snapshot_restore(s);
    }
}

}  // namespace orlen
