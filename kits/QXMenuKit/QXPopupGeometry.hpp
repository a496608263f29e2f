#pragma once
// Where a popup goes and how big it is, worked out from the anchor's
// rectangle, the free part of the monitor and the content's fitting size. All
// lengths are logical pixels on the screen (y grows downwards). The panel is
// the surface plus an 18-pixel margin on every side for its shadows.
#include <optional>

#include "QXMenuKit/QXPath.hpp"

namespace qx {

enum class QXPopupSide { below, above };

struct QXPopupPlacement {
    double width = 0;      // panel width W (surface W − 36)
    double heightCap = 0;  // the most the panel may be tall
    double height = 0;     // panel height H (surface H − 36)
    QXPopupSide side = QXPopupSide::below;
    double x = 0;  // panel's left edge
    double y = 0;  // panel's top edge
    // Where the surface (inside the margin) lies.
    QXRect surface() const;
};

struct QXPopupGeometry {
    static constexpr double margin = 18;   // transparent edge round the surface
    static constexpr double gap = 6;       // between anchor and surface
    static constexpr double padding = 6;   // between surface and content
    static constexpr double widthFloor = 456;  // the anchor-width floor stops here (surface 420)
    static constexpr double tallCap = 456;     // a 420-high surface

    // The placement against `anchor` within `visible` for a panel whose fitting
    // size is `fitWidth` × `fitHeight` (content, padding and margin). With no
    // visible frame (the window's place on the screen is unknown) the surface
    // is capped at 420 each way, opens below and keeps the anchor's left edge;
    // the toolkit then flips and slides it onto the monitor.
    static QXPopupPlacement place(const QXRect& anchor, const std::optional<QXRect>& visible, double fitWidth,
                                  double fitHeight, double minWidth);

    // The height cap alone (step 8): 456 when 420 or more is free on the
    // roomier side, that room plus 36 down to 160, else 196.
    static double heightCap(double below, double above);

    // A new size and left edge for an open panel whose content now fits in
    // `fitWidth` × `fitHeight`: never narrower, its top edge kept, its surface
    // not past the visible frame's bottom.
    struct Refit {
        double width, height, x;
    };
    static Refit refit(const QXPopupPlacement& current, const std::optional<QXRect>& visible, double fitWidth,
                       double fitHeight);

    // The visible frame to use: the monitor's work area, or the parent
    // window's bounds when no monitor gives one.
    static std::optional<QXRect> visibleFrame(const std::optional<QXRect>& workArea,
                                              const std::optional<QXRect>& windowBounds);
};

}  // namespace qx
