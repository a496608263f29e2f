/*
 * Measures contrast from relative luminance and moves a colour toward white or near-black until it
 * is legible on the card's ground; each function cleans its input through srgb() first.
 */
#include "OrlenApp/Permissions/QXDragHelperContrast.hpp"

#include <algorithm>
#include <cmath>

namespace qx {

namespace {

double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

}  // namespace

// An opacity that is not finite becomes 1, not 0, so a bad value leaves the colour opaque.
QXColor QXDragHelperContrast::srgb(QXColor c) { return {unit(c.r), unit(c.g), unit(c.b), std::isfinite(c.a) ? unit(c.a) : 1.0}; }

double QXDragHelperContrast::luminance(QXColor c) {
    const auto s = srgb(c);
    return 0.2126 * linear(s.r) + 0.7152 * linear(s.g) + 0.0722 * linear(s.b);
}

double QXDragHelperContrast::ratio(QXColor a, QXColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QXColor QXDragHelperContrast::ground(bool dark) {
    return dark ? QXColor{0.118, 0.118, 0.125, 1} : QXColor{0.973, 0.973, 0.976, 1};
}

QXColor QXDragHelperContrast::legibleNS(QXColor c, bool dark, double minimum) {
    const QXColor target = dark ? QXColor{1, 1, 1, 1} : QXColor{0.09, 0.09, 0.09, 1};
    const QXColor floor = ground(dark);
    QXColor r = srgb(c);
    for (int k = 0;; ++k) {
        // Tested before blending, so a colour that already passes is not shifted. Blends compound:
        // the first keeps 92 % of the colour, the second 84 % of that, about 77 %. The 13th uses
        // the full fraction and lands on the target, which is returned even if it misses
        // `minimum`.
        if (ratio(r, floor) >= minimum || k == maxBlends) return r;
        // Past the 13th step the fraction would exceed 1; the target is the end.
        const double f = std::min(0.08 * (k + 1), 1.0);
        r = {(1 - f) * r.r + f * target.r, (1 - f) * r.g + f * target.g, (1 - f) * r.b + f * target.b, r.a};
    }
}

}  // namespace qx
