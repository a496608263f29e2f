#pragma once
// Where the home grid puts its tiles: adaptive columns between a minimum and a
// maximum width (wider ones on a television), as many as the width holds, the
// columns centred, each tile 5:3 in its column. Pure arithmetic.
#include <vector>

namespace orlen {

struct HomeGridLayout {
    struct Metrics {
        double minWidth;
        double maxWidth;
        double spacing;     // between columns
        double rowSpacing;  // between rows
    };
    static constexpr Metrics desk{300, 420, 20, 20};
    static constexpr Metrics television{330, 440, 28, 28};
    static const Metrics& metrics(bool onTelevision) { return onTelevision ? television : desk; }

    // floor((width + spacing) / (minWidth + spacing)), at least 1.
    static int columns(double width, bool onTelevision);

    struct Frame {
        double x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Frame&) const = default;
    };
    // The frames of `count` tiles in a grid `width` wide, row by row.
    static std::vector<Frame> frames(double width, int count, bool onTelevision);
    // The column width for `width` (at most the maximum, never wider than `width`).
    static double columnWidth(double width, bool onTelevision);
    // The grid's height for `count` tiles.
    static double height(double width, int count, bool onTelevision);
};

}  // namespace orlen
