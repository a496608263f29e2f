#include "QXMenuKit/QXPaint.hpp"

#include <algorithm>
#include <cmath>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>
#include <pangomm/layout.h>

namespace qx {

namespace {

constexpr double kPi = 3.14159265358979323846;

GtkSnapshot* raw(Gtk::Snapshot& s) { return s.gobj(); }

GdkRGBA gdk(QXColor c) {
    return GdkRGBA{static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(c.a)};
}

graphene_rect_t graphene(const QXRect& r) {
    graphene_rect_t g;
    graphene_rect_init(&g, static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                       static_cast<float>(r.height));
    return g;
}

// A rectangle whose edges lie on whole units, holding `r`.
QXRect snappedOut(const QXRect& r) {
    double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    return {x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0};
}

// Draws with cairo inside `area` (in the snapshot's coordinates).
template <class Draw>
void withCairo(Gtk::Snapshot& s, const QXRect& area, Draw draw) {
    QXRect box = snappedOut(area);
    if (box.empty()) return;
    graphene_rect_t bounds = graphene(box);
    cairo_t* cr = gtk_snapshot_append_cairo(raw(s), &bounds);
    draw(cr);
    cairo_destroy(cr);
}

void setColor(cairo_t* cr, QXColor c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

GskRoundedRect rounded(const QXRect& r, const QXCorners& radii) {
    GskRoundedRect rr;
    graphene_rect_t b = graphene(r);
    auto size = [](double v) {
        graphene_size_t z;
        graphene_size_init(&z, static_cast<float>(v), static_cast<float>(v));
        return z;
    };
    graphene_size_t tl = size(radii.topLeft), tr = size(radii.topRight), br = size(radii.bottomRight),
                    bl = size(radii.bottomLeft);
    gsk_rounded_rect_init(&rr, &b, &tl, &tr, &br, &bl);
    gsk_rounded_rect_normalize(&rr);
    return rr;
}

QXPath roundedPath(const QXRect& r, const QXCorners& radii) {
    QXPath p;
    p.addRoundedRect(r, radii, true);
    return p;
}

}  // namespace

void QXPaint::fill(Gtk::Snapshot& s, const QXPath& path, QXColor color) {
    if (path.empty() || color.a <= 0) return;
    withCairo(s, path.bounds(), [&](cairo_t* cr) {
        path.addTo(cr);
        setColor(cr, color);
        cairo_fill(cr);
    });
}

void QXPaint::stroke(Gtk::Snapshot& s, const QXPath& path, QXColor color, const QXStroke& st) {
    if (path.empty() || color.a <= 0 || !(st.width > 0)) return;
    double reach = st.round ? st.width / 2 + 1 : st.width * std::max(1.0, st.miterLimit) / 2 + 1;
    withCairo(s, path.bounds().outset(reach), [&](cairo_t* cr) {
        path.addTo(cr);
        setColor(cr, color);
        cairo_set_line_width(cr, st.width);
        cairo_set_line_cap(cr, st.round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, st.round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(cr, st.miterLimit);
        cairo_stroke(cr);
    });
}

void QXPaint::roundedFill(Gtk::Snapshot& s, const QXRect& r, double radius, QXColor color) {
    roundedFill(s, r, QXCorners::all(radius), color);
}

void QXPaint::roundedFill(Gtk::Snapshot& s, const QXRect& r, const QXCorners& radii, QXColor color) {
    fill(s, roundedPath(r, radii), color);
}

void QXPaint::insideStroke(Gtk::Snapshot& s, const QXRect& r, double radius, double width, QXColor color) {
    insideStroke(s, r, QXCorners::all(radius), width, color);
}

void QXPaint::insideStroke(Gtk::Snapshot& s, const QXRect& r, const QXCorners& radii, double width,
                           QXColor color) {
    if (r.empty() || color.a <= 0 || !(width > 0)) return;
    QXPath path = roundedPath(r, radii);
    withCairo(s, r, [&](cairo_t* cr) {
        // Twice the width on the edge, of which the clip keeps the inner half.
        path.addTo(cr);
        cairo_clip_preserve(cr);
        setColor(cr, color);
        cairo_set_line_width(cr, 2 * width);
        cairo_stroke(cr);
    });
}

void QXPaint::ring(Gtk::Snapshot& s, const QXRect& r, double radius, double width, QXColor color) {
    if (r.empty()) return;
    stroke(s, roundedPath(r, QXCorners::all(radius)), color, QXStroke{width, true, 10});
}

void QXPaint::outsetShadow(Gtk::Snapshot& s, const QXRect& r, double radius, QXColor color, double dx, double dy,
                           double blurRadius) {
    if (r.empty() || color.a <= 0) return;
    GskRoundedRect rr = rounded(r, QXCorners::all(radius));
    GdkRGBA c = gdk(color);
    gtk_snapshot_append_outset_shadow(raw(s), &rr, &c, static_cast<float>(dx), static_cast<float>(dy), 0.0f,
                                      static_cast<float>(std::max(0.0, blurRadius)));
}

void QXPaint::pushClip(Gtk::Snapshot& s, const QXRect& r, double radius) {
    pushClip(s, r, QXCorners::all(radius));
}

void QXPaint::pushClip(Gtk::Snapshot& s, const QXRect& r, const QXCorners& radii) {
    GskRoundedRect rr = rounded(r, radii);
    gtk_snapshot_push_rounded_clip(raw(s), &rr);
}

void QXPaint::popClip(Gtk::Snapshot& s) { gtk_snapshot_pop(raw(s)); }

void QXPaint::pushOpacity(Gtk::Snapshot& s, double opacity) { gtk_snapshot_push_opacity(raw(s), opacity); }

void QXPaint::popOpacity(Gtk::Snapshot& s) { gtk_snapshot_pop(raw(s)); }

void QXPaint::text(Gtk::Snapshot& s, const Glib::RefPtr<Pango::Layout>& layout, QXPoint origin, QXColor color) {
    if (!layout || color.a <= 0) return;
    GdkRGBA c = gdk(color);
    gtk_snapshot_save(raw(s));
    graphene_point_t at;
    graphene_point_init(&at, static_cast<float>(origin.x), static_cast<float>(origin.y));
    gtk_snapshot_translate(raw(s), &at);
    gtk_snapshot_append_layout(raw(s), layout->gobj(), &c);
    gtk_snapshot_restore(raw(s));
}

QXTextSize QXPaint::text(Gtk::Snapshot& s, const std::string& str, const QXFont& font, const QXRect& box,
                         QXColor color, QXTextAlign align) {
    if (box.width <= 0) return {};
    auto layout = QXText::layout(str, font, box.width, align);
    QXTextSize size = QXText::measure(layout);
    text(s, layout, {box.x, box.midY() - size.height / 2}, color);
    size.width = std::min(size.width, box.width);
    return size;
}

void QXPaint::glyph(Gtk::Snapshot& s, QXGlyph glyph, const QXRect& box, double size, double weight, QXColor color,
                    double turns) {
    if (!(size > 0)) return;
    QXRect frame{box.midX() - size / 2, box.midY() - size / 2, size, size};
    QXPath path = glyph.path(frame);
    if (turns != 0) path = path.rotated(turns * 2 * kPi, frame.center());
    stroke(s, path, color, QXStroke{QXGlyph::lineWidth(frame, weight), true, 10});
}

}  // namespace qx
