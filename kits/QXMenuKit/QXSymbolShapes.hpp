#pragma once
// A symbol's SVG drawing read as the few shapes the symbol table is written
// in, drawn with cairo as an SVG renderer draws them: no SVG library is loaded
// (and none of its code or heap touched) for the symbols a window shows.
//
// The subset: one <svg> root with a square viewBox at the origin, holding
// self-closed <path d>, <circle cx cy r>, <ellipse cx cy rx ry> and
// <rect x y width height rx ry> elements; on the root or any shape the
// presentation attributes fill and stroke ('#000' or 'none'), fill-rule,
// stroke-width, stroke-linecap and stroke-linejoin (plain numbers, no units);
// path data of every command but the quadratic ones (M L H V C S A Z, either
// case). Anything else (text, masks, other colours, units, Q/T) is refused
// with the reason, and the caller draws that symbol another way.
//
// The geometry follows the SVG renderer the symbols were drawn with before
// (librsvg 2.5x through cairo): circles and ellipses as four cubic curves,
// arcs cut into cubic pieces of at most a quarter turn, rounded rectangles as
// lines and arcs, a miter limit of 4, fill before stroke, the viewBox fitted
// to the picture centred ("xMidYMid meet"); so the pixels come out the same.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <cairo.h>

namespace qx {

class QXSymbolShapes {
public:
    // One absolute path step in the drawing's units. An arc keeps its SVG
    // form (radii, rotation in degrees, flags) and its end in `to`.
    struct Step {
        enum class Op { move, line, curve, arc, close } op;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0, x = 0, y = 0;
        double rx = 0, ry = 0, rotation = 0;
        bool largeArc = false, sweep = false;
    };
    // How a shape is painted: SVG's initial values, then the root's
    // attributes, then the shape's own.
    struct Paint {
        bool fill = true, stroke = false, evenOdd = false;
        double strokeWidth = 1;
        cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
        cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
    };
    struct Shape {
        std::vector<Step> steps;
        Paint paint;
    };
    struct Read;

    // The drawing's shapes, or why it is outside the subset.
    static Read read(std::string_view svg);

    // Draws the shapes `pixels` × `pixels` onto `cr` (whose origin is the
    // picture's top-left corner) in its current source colour.
    void draw(cairo_t* cr, int pixels) const;
    // The drawing's coverage at `pixels` × `pixels`: one byte a pixel, rows
    // top to bottom, 255 where the picture is fully covered.
    std::vector<std::uint8_t> coverage(int pixels) const;

    const std::vector<Shape>& shapes() const { return shapes_; }
    double viewSize() const { return viewSize_; }

private:
    std::vector<Shape> shapes_;
    double viewSize_ = 24;
};

struct QXSymbolShapes::Read {
    QXSymbolShapes shapes;
    // Empty when the drawing is inside the subset.
    std::string error;
    bool ok() const { return error.empty(); }
};

}  // namespace qx
