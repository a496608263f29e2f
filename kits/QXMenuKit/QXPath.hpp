#pragma once
// Plane geometry of the kit's drawings: points, rectangles and paths made of
// straight lines and cubic curves (arcs and ellipses are turned into curves),
// so a drawing can be measured before it is painted.
#include <vector>

typedef struct _cairo cairo_t;

namespace qx {

struct QXPoint {
    double x = 0;
    double y = 0;
    bool operator==(const QXPoint&) const = default;
};

struct QXRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    QXPoint center() const { return {midX(), midY()}; }
    bool empty() const { return !(width > 0) || !(height > 0); }
    // Grown by `d` on every side (shrunk for a negative `d`).
    QXRect outset(double d) const { return {x - d, y - d, width + 2 * d, height + 2 * d}; }
    QXRect unite(const QXRect& other) const;
    // Where a picture of `contentWidth` x `contentHeight` lands when scaled to
    // cover this rectangle edge to edge, centred, its excess standing outside
    // (this rectangle itself for a picture without size).
    QXRect aspectFilled(double contentWidth, double contentHeight) const;
    bool operator==(const QXRect&) const = default;
};

// Per-corner radii, clockwise from the top-left corner.
struct QXCorners {
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;
    static QXCorners all(double r) { return {r, r, r, r}; }
};

class QXPath {
public:
    enum class Op { move, line, curve, close };
    struct Element {
        Op op;
        QXPoint p[3];  // move/line: p[0]; curve: two controls then the end
    };

    void moveTo(QXPoint p);
    void lineTo(QXPoint p);
    void curveTo(QXPoint c1, QXPoint c2, QXPoint end);
    void close();
    // A circular arc about `center` from angle `from` to `to` (radians, y down,
    // clockwise when to > from), joined to the current point by a line.
    void arc(QXPoint center, double radius, double from, double to);

    // The ellipse inscribed in `r`, as one closed figure starting at its top.
    void addEllipse(const QXRect& r);
    // A closed rectangle with rounded corners. `continuous` gives the smooth
    // corner whose curvature grows gradually out of the straight edges (each
    // corner then reaches 1.6 × its radius along the edges, less when the
    // rectangle is too small); otherwise quarter circles.
    void addRoundedRect(const QXRect& r, const QXCorners& corners, bool continuous = true);
    void addRoundedRect(const QXRect& r, double radius, bool continuous = true) {
        addRoundedRect(r, QXCorners::all(radius), continuous);
    }

    // Rotated by `radians` (clockwise on screen) about `pivot`.
    QXPath rotated(double radians, QXPoint pivot) const;

    const std::vector<Element>& elements() const { return elements_; }
    bool empty() const { return elements_.empty(); }
    // The smallest rectangle holding every point, control points included.
    QXRect bounds() const;
    // The first point of the path.
    QXPoint start() const;

    // Replays the path onto a cairo context (as its current path).
    void addTo(cairo_t* cr) const;

private:
    std::vector<Element> elements_;
    QXPoint current_{};
};

}  // namespace qx
