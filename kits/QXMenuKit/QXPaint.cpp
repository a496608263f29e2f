/*
 * Paints paths, rounded shapes, shadows, clips and text into a GTK snapshot. Paths are rasterised
 * by cairo into textures held in one cache for the whole process, while rectangles, borders and
 * box shadows go straight to GTK's own render operations. The cache has no lock, so path drawing
 * must stay on one thread. Glyphs are built as paths and sent through the stroke route, so they
 * share that cache. Clip and opacity pushes stay open on the snapshot until the caller pops them,
 * innermost first.
 */
#include "QXMenuKit/QXPaint.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <unordered_map>

#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>
#include <pangomm/layout.h>

namespace qx {

namespace {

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
    // The edges are rounded, not the size: a span from 10.25 to 18.5 becomes 10 to 19, so 9 wide.
    double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    return {x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0};
}

void setColor(cairo_t* cr, QXColor c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Textures of drawn paths, by what was drawn. Dropped whole when full: the kit
// draws a few dozen distinct glyphs.
struct PathTextures {
    // Each entry owns one reference to its texture.
    std::unordered_map<std::string, GdkTexture*> map;
    ~PathTextures() { clear(); }
    void clear() {
        // Gives up only the cache's reference; render nodes already recorded with a texture hold
        // their own, so clearing in mid-frame is harmless to them.
        for (auto& [k, t] : map) g_object_unref(t);
        map.clear();
    }
};

PathTextures& pathTextures() {
    // Allocated once and never deleted, so the destructor does not release textures during process
    // exit.
    static PathTextures* cache = new PathTextures();
    return *cache;
}

void appendBytes(std::string& key, const void* data, size_t size) {
    // The explicit size keeps zero bytes inside the key. Keys compare bit by bit, so 0.0 and -0.0
    // differ, which costs a second drawing but cannot give a wrong one.
    key.append(static_cast<const char*>(data), size);
}

// Draws `area` (in the snapshot's units) through cairo into a texture at
// QXPaint::pathRasterScale pixels per unit, and places the texture over `area`.
// `key` names the drawing relative to the texture's top-left corner, so the
// same glyph at another whole-unit place reuses its texture.
template <class Key, class Draw>
void throughTexture(Gtk::Snapshot& s, const QXRect& area, Key key, Draw draw) {
    QXRect box = snappedOut(area);
    if (box.empty()) return;
    const double scale = QXPaint::pathRasterScale;
    // The whole-unit corner goes to the key maker, which subtracts it. A path starting at x 10.25
    // and the same one at 26.25 both give 0.25 and share a texture; one at 10.5 gets its own.
    std::string fullKey = key(QXPoint{box.x, box.y});
    appendBytes(fullKey, &box.width, sizeof box.width);
    appendBytes(fullKey, &box.height, sizeof box.height);
    auto& cache = pathTextures();
    GdkTexture* texture = nullptr;
    if (auto it = cache.map.find(fullKey); it != cache.map.end()) {
        texture = it->second;
    } else {
        // Rounded up so that a fractional scale cannot cut off the last pixel row or column.
        int pw = static_cast<int>(std::ceil(box.width * scale)), ph = static_cast<int>(std::ceil(box.height * scale));
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        // Called after the scale, so the offset is in snapshot units and the box's corner lands on
        // pixel 0,0. The draw callback can then use the path's own coordinates.
        cairo_translate(cr, -box.x, -box.y);
        draw(cr);
        cairo_destroy(cr);
        // Pending cairo drawing must be finished before the pixels are read directly.
        cairo_surface_flush(surface);
        // The pixels are copied here, which is why the surface can be destroyed below while the
        // texture lives on.
        GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(surface),
                                    static_cast<gsize>(cairo_image_surface_get_stride(surface)) * ph);
        texture = gdk_memory_texture_new(pw, ph, GDK_MEMORY_DEFAULT, bytes,
                                         static_cast<gsize>(cairo_image_surface_get_stride(surface)));
        g_bytes_unref(bytes);
        cairo_surface_destroy(surface);
        // Emptied before the insert; the other way round, the new texture would be released just
        // before it is drawn.
        if (cache.map.size() >= 512) cache.clear();
        cache.map.emplace(fullKey, texture);
    }
    graphene_rect_t bounds = graphene(box);
    gtk_snapshot_append_texture(raw(s), texture, &bounds);
}

std::string pathKey(const QXPath& path, QXColor color, QXPoint origin) {
    std::string key;
    for (const auto& e : path.elements()) {
        appendBytes(key, &e.op, sizeof e.op);
        for (const QXPoint& p : e.p) {
            // Every point is stored relative to the box corner, which makes the key independent of
            // the place on screen.
            QXPoint rel{p.x - origin.x, p.y - origin.y};
            appendBytes(key, &rel, sizeof rel);
        }
    }
    appendBytes(key, &color, sizeof color);
    return key;
}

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
    // Radii too large for the sides are shrunk together: radius 8 on a box 10 wide and 20 high
    // becomes 5.
    gsk_rounded_rect_normalize(&rr);
    return rr;
}

}  // namespace

void QXPaint::fill(Gtk::Snapshot& s, const QXPath& path, QXColor color) {
    if (path.empty() || color.a <= 0) return;
    // The leading letter keeps a fill and a stroke of the same path and colour apart in the cache.
    throughTexture(s, path.bounds(), [&](QXPoint o) { return "f" + pathKey(path, color, o); }, [&](cairo_t* cr) {
        path.addTo(cr);
        setColor(cr, color);
        cairo_fill(cr);
    });
}

void QXPaint::stroke(Gtk::Snapshot& s, const QXPath& path, QXColor color, const QXStroke& st) {
    // Written as a negated comparison so that a NaN width is refused too.
    if (path.empty() || color.a <= 0 || !(st.width > 0)) return;
    // How far ink can pass the path's bounds, plus one unit of margin. Width 2 gives 2 with round
    // joins, but 11 with a miter limit of 10, since a sharp corner may reach limit times half the
    // width. Too small a reach would crop the stroke at the texture's edge.
    double reach = st.round ? st.width / 2 + 1 : st.width * std::max(1.0, st.miterLimit) / 2 + 1;
    auto key = [&](QXPoint o) {
        std::string k = "s" + pathKey(path, color, o);
        appendBytes(k, &st.width, sizeof st.width);
        appendBytes(k, &st.round, sizeof st.round);
        appendBytes(k, &st.miterLimit, sizeof st.miterLimit);
        return k;
    };
    throughTexture(s, path.bounds().outset(reach), key, [&](cairo_t* cr) {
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
    if (r.empty() || color.a <= 0) return;
    GskRoundedRect rr = rounded(r, radii);
    graphene_rect_t b = graphene(r);
    GdkRGBA c = gdk(color);
    // The colour node is a plain rectangle; the clip gives it its corners.
    gtk_snapshot_push_rounded_clip(raw(s), &rr);
    gtk_snapshot_append_color(raw(s), &c, &b);
    gtk_snapshot_pop(raw(s));
}

void QXPaint::insideStroke(Gtk::Snapshot& s, const QXRect& r, double radius, double width, QXColor color) {
    insideStroke(s, r, QXCorners::all(radius), width, color);
}

void QXPaint::insideStroke(Gtk::Snapshot& s, const QXRect& r, const QXCorners& radii, double width,
                           QXColor color) {
    if (r.empty() || color.a <= 0 || !(width > 0)) return;
    GskRoundedRect rr = rounded(r, radii);
    const float w = static_cast<float>(width);
    const float widths[4] = {w, w, w, w};
    const GdkRGBA c = gdk(color);
    const GdkRGBA colors[4] = {c, c, c, c};
    // GTK lays the border inward from the outline, so nothing is painted outside the rectangle.
    gtk_snapshot_append_border(raw(s), &rr, widths, colors);
}

// The band straddles the rectangle's edge. With radius 8 and width 2 the outer edge has radius 9
// and the inner one 7.
void QXPaint::ring(Gtk::Snapshot& s, const QXRect& r, double radius, double width, QXColor color) {
    if (r.empty() || !(width > 0)) return;
    // A border of the full width on the rectangle grown by half of it.
    insideStroke(s, r.outset(width / 2), std::max(0.0, radius + width / 2), width, color);
}

void QXPaint::outsetShadow(Gtk::Snapshot& s, const QXRect& r, double radius, QXColor color, double dx, double dy,
                           double blurRadius) {
    outsetShadow(s, r, QXCorners::all(radius), color, dx, dy, blurRadius);
}

void QXPaint::outsetShadow(Gtk::Snapshot& s, const QXRect& r, const QXCorners& radii, QXColor color, double dx,
                           double dy, double blurRadius) {
    if (r.empty() || color.a <= 0) return;
    GskRoundedRect rr = rounded(r, radii);
    GdkRGBA c = gdk(color);
    // The zero is the spread. GTK leaves the area under the shape itself unpainted, so a
    // translucent shape does not show the shadow through it.
    gtk_snapshot_append_outset_shadow(raw(s), &rr, &c, static_cast<float>(dx), static_cast<float>(dy), 0.0f,
                                      static_cast<float>(std::max(0.0, blurRadius)));
}

void QXPaint::shadowed(Gtk::Snapshot& s, QXColor color, double dx, double dy, double blurRadius,
                       const Draw& draw) {
    // The drawing is recorded in a snapshot of its own, because its bounds must be known before
    // the clip can be built.
    const GskShadow shadow{gdk(color), static_cast<float>(dx), static_cast<float>(dy),
                           static_cast<float>(std::max(0.0, blurRadius))};
    GtkSnapshot* own = gtk_snapshot_new();
    {
        // Wrapping with a copy takes an extra reference, dropped at the end of this block. The
        // original one is left for the call that turns the snapshot into a node.
        auto wrapped = std::dynamic_pointer_cast<Gtk::Snapshot>(Glib::wrap(own, true));
        gtk_snapshot_push_shadow(own, &shadow, 1);
        // The callback must pop whatever it pushes, or the pop below closes the wrong level and
        // the shadow stays open.
        if (wrapped) draw(*wrapped);
        gtk_snapshot_pop(own);
    }
    // Consumes the snapshot, and answers null when nothing was drawn.
    GskRenderNode* shadowed = gtk_snapshot_free_to_node(own);
    if (!shadowed) return;
    // Cairo blurs a shadow over the whole clip it is drawn in. Clipped to the
    // drawing's surroundings, only they are blurred. The blur reaches past
    // the bounds the toolkit gives the shadow, so the clip holds them and the
    // shadow's radius beyond; it is made here because a snapshot leaves out a
    // clip that holds what it clips.
    graphene_rect_t reach;
    gsk_render_node_get_bounds(shadowed, &reach);
    // A negative inset grows the rectangle: a radius of 6 adds 6 on every side.
    graphene_rect_inset(&reach, -shadow.radius, -shadow.radius);
    GskRenderNode* clipped = gsk_clip_node_new(shadowed, &reach);
    gtk_snapshot_append_node(raw(s), clipped);
    // The clip node and the target snapshot hold their own references, so both local ones are
    // released.
    gsk_render_node_unref(clipped);
    gsk_render_node_unref(shadowed);
}

void QXPaint::pushClip(Gtk::Snapshot& s, const QXRect& r, double radius) {
    pushClip(s, r, QXCorners::all(radius));
}

// Pushes even for an empty rectangle, so each call needs exactly one matching popClip.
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
    // A layout is drawn at the snapshot's current origin, so the origin is moved there and
    // restored for later drawing.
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
    // Centred by height: a 16 high text in a box centred on 20 starts at 12. Text taller than the
    // box spills evenly above and below, as nothing clips it here.
    text(s, layout, {box.x, box.midY() - size.height / 2}, color);
    // Callers get a width that never exceeds the box, even if the layout measured wider.
    size.width = std::min(size.width, box.width);
    return size;
}

void QXPaint::glyph(Gtk::Snapshot& s, QXGlyph glyph, const QXRect& box, double size, double weight, QXColor color,
                    double turns) {
    if (!(size > 0)) return;
    // Only the box's centre counts; the glyph's square may be larger than the box.
    QXRect frame{box.midX() - size / 2, box.midY() - size / 2, size, size};
    QXPath path = glyph.path(frame);
    // Turns are full circles, so 0.25 is a quarter turn. The rotation changes the points
    // themselves, so every distinct angle takes its own cache entry.
    if (turns != 0) path = path.rotated(turns * 2 * std::numbers::pi, frame.center());
    stroke(s, path, color, QXStroke{QXGlyph::lineWidth(frame, weight), true, 10});
}

}  // namespace qx
