#pragma once
// The kit's painters. Every kit control draws through these, with colours from
// its resolved theme only (never from the desktop's GTK theme), into a
// snapshot: live widgets and still renders share them. Fills, borders, rings,
// clips and shadows are the toolkit's own render nodes (rounded corners are
// circular there); free paths (glyphs) are drawn once into a texture at a few
// pixels per unit, kept for reuse, and placed as an image, so a drawing stays
// in place under any scale and offset the snapshot carries.
#include <functional>
#include <string>

#include <glibmm/refptr.h>

#include "QXMenuKit/QXColor.hpp"
#include "QXMenuKit/QXGlyph.hpp"
#include "QXMenuKit/QXPath.hpp"
#include "QXMenuKit/QXText.hpp"

namespace Gtk {
class Snapshot;
}
namespace Pango {
class Layout;
}

namespace qx {

struct QXStroke {
    double width = 1;
    bool round = true;  // round caps and joins; butt caps and miter joins otherwise
    double miterLimit = 10;
};

struct QXPaint {
    using Draw = std::function<void(Gtk::Snapshot&)>;

    // The shape filled with `color`.
    static void fill(Gtk::Snapshot& s, const QXPath& path, QXColor color);
    // The path stroked on its line (half the width each side).
    static void stroke(Gtk::Snapshot& s, const QXPath& path, QXColor color, const QXStroke& stroke);

    // A rounded rectangle (continuous corners) filled with `color`.
    static void roundedFill(Gtk::Snapshot& s, const QXRect& r, double radius, QXColor color);
    static void roundedFill(Gtk::Snapshot& s, const QXRect& r, const QXCorners& radii, QXColor color);
    // A border `width` wide lying wholly inside the rounded rectangle's edge.
    static void insideStroke(Gtk::Snapshot& s, const QXRect& r, double radius, double width, QXColor color);
    static void insideStroke(Gtk::Snapshot& s, const QXRect& r, const QXCorners& radii, double width,
                             QXColor color);
    // A ring on the rounded rectangle's edge, half inside and half outside.
    static void ring(Gtk::Snapshot& s, const QXRect& r, double radius, double width, QXColor color);
    // A blurred shadow of the rounded rectangle, drawn outside it only.
    static void outsetShadow(Gtk::Snapshot& s, const QXRect& r, double radius, QXColor color, double dx, double dy,
                             double blurRadius);
    static void outsetShadow(Gtk::Snapshot& s, const QXRect& r, const QXCorners& radii, QXColor color, double dx,
                             double dy, double blurRadius);

    // What `draw` draws, over a blurred shadow of it in `color` moved by
    // (dx, dy), `blurRadius` as the toolkit's shadow radius. Drawn with cairo
    // (the software renderer, kept pictures), the blur covers the drawing's
    // surroundings only rather than the whole clip around it, with the same
    // pixels.
    static void shadowed(Gtk::Snapshot& s, QXColor color, double dx, double dy, double blurRadius,
                         const Draw& draw);

    // Pixels per unit at which free paths are drawn into their textures.
    static constexpr double pathRasterScale = 3;

    // Clips what follows (until popClip) to the rounded rectangle.
    static void pushClip(Gtk::Snapshot& s, const QXRect& r, double radius);
    static void pushClip(Gtk::Snapshot& s, const QXRect& r, const QXCorners& radii);
    static void popClip(Gtk::Snapshot& s);
    // What follows (until popOpacity) at `opacity`.
    static void pushOpacity(Gtk::Snapshot& s, double opacity);
    static void popOpacity(Gtk::Snapshot& s);

    // A laid-out text with its top-left corner at `origin`.
    static void text(Gtk::Snapshot& s, const Glib::RefPtr<Pango::Layout>& layout, QXPoint origin, QXColor color);
    // One line of text in `font`, vertically centred in `box` and aligned in it
    // (cut with an ellipsis when too wide); answers the drawn size.
    static QXTextSize text(Gtk::Snapshot& s, const std::string& text, const QXFont& font, const QXRect& box,
                           QXColor color, QXTextAlign align = QXTextAlign::leading);

    // A glyph framed in `size` × `size`, centred in `box`, stroked `weight`
    // grid units wide with round caps and joins, turned by `turns` (0.5 is a
    // half turn) about its centre.
    static void glyph(Gtk::Snapshot& s, QXGlyph glyph, const QXRect& box, double size, double weight, QXColor color,
                      double turns = 0);
};

}  // namespace qx
