/*
 * Builds each pictogram as a path on a 24-unit grid, scaled and shifted into the target rectangle.
 * Path and stroke width both scale by the shorter side, so a glyph keeps its proportions at any
 * size.
 */
#include "QXMenuKit/QXGlyph.hpp"

#include <algorithm>
#include <initializer_list>

namespace qx {

const char* QXGlyph::name() const {
    switch (kind_) {
        case check: return "check";
        case chevronDown: return "chevronDown";
        case chevronLeft: return "chevronLeft";
        case chevronRight: return "chevronRight";
        case calendar: return "calendar";
        case clock: return "clock";
        case search: return "search";
    }
    return "";
}

double QXGlyph::lineWidth(const QXRect& r, double weight) {
    // In a slot 16 wide and 38 high, weight 2 gives 16 × 2 / 24, about 1.33. A negative side
    // counts as zero.
    return std::max(0.0, std::min(r.width, r.height)) * weight / 24.0;
}

QXPath QXGlyph::path(const QXRect& r) const {
    // A rectangle 48 × 24 at the origin gives s = 1, left = 12 and top = 0, so the spare width is
    // split evenly. An empty rectangle collapses the figure to a point.
    const double s = std::max(0.0, std::min(r.width, r.height)) / 24.0;
    const double left = r.midX() - 12 * s;
    const double top = r.midY() - 12 * s;
    auto at = [&](double x, double y) { return QXPoint{left + x * s, top + y * s}; };
    auto box = [&](double x, double y, double w, double h) { return QXRect{left + x * s, top + y * s, w * s, h * s}; };

    QXPath path;
    // Each call starts a new open figure, so one glyph can hold several separate strokes.
    auto polyline = [&](std::initializer_list<QXPoint> points) {
        bool first = true;
        for (const QXPoint& p : points) {
            if (first)
                path.moveTo(at(p.x, p.y));
            else
                path.lineTo(at(p.x, p.y));
            first = false;
        }
    };
    switch (kind_) {
        case check: polyline({{5, 12.5}, {10, 17}, {19, 7}}); break;
        case chevronDown: polyline({{6, 9}, {12, 15}, {18, 9}}); break;
        case chevronLeft: polyline({{15, 6}, {9, 12}, {15, 18}}); break;
        case chevronRight: polyline({{9, 6}, {15, 12}, {9, 18}}); break;
        case calendar:
            path.addRoundedRect(box(3.5, 5, 17, 15.5), 2.5 * s, true);
            polyline({{3.5, 10}, {20.5, 10}});
            polyline({{8, 3}, {8, 7}});
            polyline({{16, 3}, {16, 7}});
            break;
        case clock:
            path.addEllipse(box(3.5, 3.5, 17, 17));
            polyline({{12, 7.5}, {12, 12}, {15, 14}});
            break;
        case search:
            path.addEllipse(box(4, 4, 13, 13));
            // The handle starts just inside the rim: (15, 15) lies about 6.4 from the circle's
            // centre (10.5, 10.5), whose radius is 6.5.
            polyline({{15, 15}, {20, 20}});
            break;
    }
    return path;
}

}  // namespace qx
