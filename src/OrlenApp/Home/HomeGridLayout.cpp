/*
 * Works out the home grid's geometry from its width: the column count comes first, the column
 * width follows from it, and tile frames and total height are built on both.
 */
#include "Home/HomeGridLayout.hpp"

#include <algorithm>
#include <cmath>

namespace orlen {

int HomeGridLayout::columns(double width, bool onTelevision) {
    const Metrics& m = metrics(onTelevision);
    // Written as a negation so that NaN also ends up with one column.
    if (!(width > 0)) return 1;
    // Adding one spacing pays for the gap the last column lacks: 940 wide on the desk gives 960 /
    // 320 = 3.
    double n = std::floor((width + m.spacing) / (m.minWidth + m.spacing));
    return std::max(1, static_cast<int>(std::min(n, 1e6)));
}

double HomeGridLayout::columnWidth(double width, bool onTelevision) {
    const Metrics& m = metrics(onTelevision);
    int n = columns(width, onTelevision);
    double w = (std::max(width, 0.0) - (n - 1) * m.spacing) / n;
    return std::max(0.0, std::min(w, m.maxWidth));
}

std::vector<HomeGridLayout::Frame> HomeGridLayout::frames(double width, int count, bool onTelevision) {
    std::vector<Frame> out;
    if (count <= 0) return out;
    const Metrics& m = metrics(onTelevision);
    int n = columns(width, onTelevision);
    double w = columnWidth(width, onTelevision);
    double h = w * 0.6;
    double used = n * w + (n - 1) * m.spacing;
    double left = std::max(0.0, (width - used) / 2);  // the columns sit in the middle
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        int row = i / n, col = i % n;
        out.push_back({left + col * (w + m.spacing), row * (h + m.rowSpacing), w, h});
    }
    return out;
}

double HomeGridLayout::height(double width, int count, bool onTelevision) {
    if (count <= 0) return 0;
    const Metrics& m = metrics(onTelevision);
    int n = columns(width, onTelevision);
    // Rounds up, so 7 tiles in 3 columns take 3 rows. The 0.6 below must match the one in frames.
    int rows = (count + n - 1) / n;
    return rows * columnWidth(width, onTelevision) * 0.6 + (rows - 1) * m.rowSpacing;
}

}  // namespace orlen
