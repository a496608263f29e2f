#pragma once
// The contrast guard that keeps a brand accent legible on the grant card's
// grounds: the relative luminance of a colour (WCAG 2, the standard sRGB
// transfer), and the accent blended in growing steps toward white (dark) or
// near-black (light) until it stands at least `minimum`:1 against the card's
// ground. Pure.
#include "QXMenuKit/QXColor.hpp"

namespace qx {

struct QXDragHelperContrast {
    static constexpr int maxBlends = 13;

    // The colour as sRGB components in 0..1: a component that is not a
    // finite number reads as 0, the rest are clamped.
    static QXColor srgb(QXColor c);
    // Relative luminance, 0..1; the opacity is ignored.
    static double luminance(QXColor c);
    // (lighter + 0.05) / (darker + 0.05).
    static double ratio(QXColor a, QXColor b);
    // The ground the guard measures against.
    static QXColor ground(bool dark);
    // `c` itself (as sRGB) when it already meets `minimum`, else blended
    // toward the target by 0.08, 0.16, ... (compounding, at most 13 blends).
    static QXColor legibleNS(QXColor c, bool dark, double minimum);
};

}  // namespace qx
