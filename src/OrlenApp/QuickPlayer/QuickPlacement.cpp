/*
 * Picks a monitor and computes a new window's frame from it, with no state of its own;
 * `initialFrame` asks `monitorFor` first for the pointer and again for the window it cascades
 * from.
 */
#include "OrlenApp/QuickPlayer/QuickPlacement.hpp"

#include <algorithm>

namespace orlen::QuickPlacement {

std::optional<std::size_t> monitorFor(const std::vector<Monitor>& monitors, std::optional<Point> pointer) {
    if (monitors.empty()) return std::nullopt;
    if (pointer)
        for (std::size_t i = 0; i < monitors.size(); ++i) {
            // Right and bottom edges are excluded, so x = 1920 between two monitors belongs to the
            // right-hand one.
            const auto& g = monitors[i].geometry;
            if (pointer->x >= g.x && pointer->x < g.x + g.width && pointer->y >= g.y && pointer->y < g.y + g.height)
                return i;
        }
    for (std::size_t i = 0; i < monitors.size(); ++i)
        if (monitors[i].primary) return i;
    return 0;
}

QuickFrame initialFrame(const std::vector<Monitor>& monitors, std::optional<Point> pointer,
                        std::optional<QuickFrame> cascadeFrom) {
    auto index = monitorFor(monitors, pointer);
    QuickFrame area = index ? monitors[*index].workArea : QuickFrame{0, 0, initialWidth, initialHeight};
    if (cascadeFrom) {
        // The last player's monitor holds the cascade.
        auto from = monitorFor(monitors, Point{cascadeFrom->x + 1, cascadeFrom->y + 1});
        if (from) area = monitors[*from].workArea;
        QuickFrame frame{cascadeFrom->x + cascadeStep, cascadeFrom->y + cascadeStep, initialWidth, initialHeight};
        // On a 1920 wide area at 0, a last x of 970 gives 994 + 960 = 1954, past the edge, so x
        // returns to 0; 480 gives 504 and stays.
        if (frame.x + frame.width > area.x + area.width) frame.x = area.x;
        if (frame.y + frame.height > area.y + area.height) frame.y = area.y;
        frame.x = std::max(frame.x, area.x);
        frame.y = std::max(frame.y, area.y);
        return frame;
    }
    // In a 1920 x 1080 area at the origin this gives 480, 270.
    return {area.x + area.width / 2 - initialWidth / 2, area.y + area.height / 2 - initialHeight / 2, initialWidth,
            initialHeight};
}

}  // namespace orlen::QuickPlacement
