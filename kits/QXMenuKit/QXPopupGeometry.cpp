/*
 * Works out popup rectangles by arithmetic alone, without touching a widget or display. Placing
 * settles the width, the capped height, the side and then the left edge; refitting starts from
 * that result and changes only size and left edge. Without a visible frame both fall back to fixed
 * limits.
 */
#include "QXMenuKit/QXPopupGeometry.hpp"

#include <algorithm>

namespace qx {

QXRect QXPopupPlacement::surface() const {
    const double m = QXPopupGeometry::margin;
    return {x + m, y + m, std::max(0.0, width - 2 * m), std::max(0.0, height - 2 * m)};
}

double QXPopupGeometry::heightCap(double below, double above) {
    // 300 below and 200 above leave 288, so the cap is 324. Under 160 it stays 196, however small
    // the room.
    double avail = std::max(below, above) - 12;
    if (avail >= 420) return tallCap;
    if (avail >= 160) return avail + 36;
    return 196;
}

// The width never depends on fitHeight, so a caller can place with height 0, measure the content
// at the resulting width and place again.
QXPopupPlacement QXPopupGeometry::place(const QXRect& a, const std::optional<QXRect>& visible, double fitWidth,
                                        double fitHeight, double minWidth) {
    QXPopupPlacement p;
    const double w0 = std::max(a.width, minWidth);
    p.width = std::max(fitWidth, std::min(w0 + 2 * margin, widthFloor));
    if (!visible) {
        p.width = std::min(p.width, widthFloor);
        p.heightCap = tallCap;
        p.height = std::min(fitHeight, p.heightCap);
        p.side = QXPopupSide::below;
        p.x = a.minX() - margin;
        p.y = a.maxY() + gap - margin;
        return p;
    }
    const QXRect& v = *visible;
    p.width = std::min(p.width, v.width + 24);
    const double below = v.maxY() - a.maxY();
    const double above = a.minY() - v.minY();
    p.heightCap = heightCap(below, above);
    p.height = std::min(fitHeight, p.heightCap);
    // With 100 below and 300 above, a 200 panel has a 164 surface and goes above; a 130 panel
    // needs 94 and stays below.
    p.side = (above > below && p.height - 2 * margin > below) ? QXPopupSide::above : QXPopupSide::below;
    p.y = p.side == QXPopupSide::below ? a.maxY() + gap - margin : a.minY() - gap + margin - p.height;
    p.x = std::max(a.minX() - margin, v.minX() - 12);
    // The width cap of v.width + 24 keeps this from pushing the left edge past v.minX() - 12.
    p.x = std::min(p.x, v.maxX() + 12 - p.width);
    return p;
}

QXPopupGeometry::Refit QXPopupGeometry::refit(const QXPopupPlacement& current, const std::optional<QXRect>& visible,
                                              double fitWidth, double fitHeight) {
    const double top = current.y;
    if (!visible) {
        double w = std::max(current.width, std::min(fitWidth, widthFloor));
        return {w, std::min(fitHeight, tallCap), current.x};
    }
    const QXRect& v = *visible;
    // The surface ends a margin short of the panel, hence the added margin.
    double h = std::min(v.maxY() - top + margin, fitHeight);
    double w = std::max(current.width, std::min(v.width + 24, fitWidth));
    double x = std::min(v.maxX() + 12 - w, current.x);
    return {w, h, x};
}

std::optional<QXRect> QXPopupGeometry::visibleFrame(const std::optional<QXRect>& workArea,
                                                    const std::optional<QXRect>& windowBounds) {
    if (workArea && !workArea->empty()) return workArea;
    if (windowBounds && !windowBounds->empty()) return windowBounds;
    return std::nullopt;
}

}  // namespace qx
