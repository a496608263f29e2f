/*
 * Draws a mark tile in up to three layers: the rounded ground, then the mark, then the ring, each
 * over the one before. The two constructors decide which mark is drawn: a tile with a picture
 * shows that, and any other draws its vector art. The size is fixed at construction, and only the
 * ring changes afterwards.
 */
#include "SettingsWindow/MarkTile.hpp"

#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

namespace orlen {

namespace {

// Lays down the path only; the caller fills or strokes it. Cairo joins the four corner arcs with
// straight edges, and the new sub-path keeps the first arc from being tied to an earlier point.
// The radius is held to half the side: a side of 10 with radius 7 uses 5, which gives a circle.
void roundedSquare(cairo_t* cr, double x, double y, double side, double radius) {
    const double r = std::min(radius, side / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + side - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + side - r, y + side - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + side - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void source(cairo_t* cr, const qx::QXColor& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

}  // namespace

MarkTile::MarkTile(int size, int artSize, OrlenMarkArt art)
    : Glib::ObjectBase("OrlenMarkTile"), size_(size), artSize_(artSize), art_(std::move(art)) {
    // A picture only: the choice that holds it says what it is.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    set_can_target(false);
    set_focusable(false);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
}

// The art size is set to the tile's size, so artSize() answers the full side for a picture, and
// art_ stays as default-built.
MarkTile::MarkTile(int size, Glib::RefPtr<Gdk::Texture> picture)
    : Glib::ObjectBase("OrlenMarkTile"), size_(size), artSize_(size), picture_(std::move(picture)) {
    // A picture only: the choice that holds it says what it is.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    set_can_target(false);
    set_focusable(false);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
}

void MarkTile::setRing(std::optional<qx::QXColor> ring) {
    if (ring == ring_) return;
    ring_ = ring;
    // A redraw is enough, without a new layout, because the ring lies inside the edge and leaves
    // the measured size alone.
    queue_draw();
}

void MarkTile::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimum_baseline,
                             int& natural_baseline) const {
    minimum = natural = size_;
    // -1 tells GTK that the tile has no baseline.
    minimum_baseline = natural_baseline = -1;
}

void MarkTile::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // The tile stays square in an oblong allocation: 40 by 28 gives a side of 28, starting at x =
    // 6.
    const double side = std::min(get_width(), get_height());
    if (side <= 0) return;
    const double x = (get_width() - side) / 2, y = (get_height() - side) / 2;
    const graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
    {
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &all);
        roundedSquare(cr, x, y, side, radius);
        source(cr, ground);
        cairo_fill(cr);
        // The context belongs to this function; destroying it finishes the layer before the next
        // one is appended.
        cairo_destroy(cr);
    }
    if (picture_) {
        // Scaled to fit, centred.
        const double w = picture_->get_width(), h = picture_->get_height();
        if (w > 0 && h > 0) {
            // The smaller factor keeps the whole picture inside. A 64 by 32 picture on a side of
            // 28 takes 28 / 64 = 0.4375, so it is drawn 28 by 14 with 7 free above and below.
            const double k = std::min(side / w, side / h);
            const graphene_rect_t at = GRAPHENE_RECT_INIT(float(x + (side - w * k) / 2), float(y + (side - h * k) / 2),
                                                          float(w * k), float(h * k));
            gtk_snapshot_append_texture(snapshot->gobj(), picture_->gobj(), &at);
        }
    } else {
        const double inset = (side - artSize_) / 2;
        art_.snapshot(*snapshot, {x + inset, y + inset, double(artSize_), double(artSize_)}, get_scale_factor());
    }
    if (ring_) {
        cairo_t* cr = gtk_snapshot_append_cairo(snapshot->gobj(), &all);
        // Stroked inside the edge: the path runs half the line's width in.
        const double half = ringWidth / 2;
        // With a side of 28 and a width of 2, the path starts 1 in, is 26 long and has radius 6,
        // so the line's outer edge falls on the ground's edge and its radius of 7.
        roundedSquare(cr, x + half, y + half, side - ringWidth, radius - half);
        cairo_set_line_width(cr, ringWidth);
        source(cr, *ring_);
        cairo_stroke(cr);
        cairo_destroy(cr);
    }
}

}  // namespace orlen
