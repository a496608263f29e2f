#pragma once
// Where a new Quick Player window opens: 960 x 540 centred in the work area of
// the monitor under the pointer (else the primary monitor, else the first),
// or, when another player is open, 24 px down and right of the last player's
// window, brought back inside that work area when it would leave it. Pure:
// monitors and pointer come in as arguments.
#include <optional>
#include <vector>

#include "OrlenApp/QuickPlayer/QuickWindowFit.hpp"

namespace orlen::QuickPlacement {

inline constexpr double initialWidth = 960;
inline constexpr double initialHeight = 540;
inline constexpr double cascadeStep = 24;

struct Monitor {
    QuickFrame geometry;
    QuickFrame workArea;
    bool primary = false;
};

struct Point {
    double x = 0, y = 0;
};

// The monitor a new window opens on; none without monitors.
std::optional<std::size_t> monitorFor(const std::vector<Monitor>& monitors, std::optional<Point> pointer);

// The new window's frame.
QuickFrame initialFrame(const std::vector<Monitor>& monitors, std::optional<Point> pointer,
                        std::optional<QuickFrame> cascadeFrom);

}  // namespace orlen::QuickPlacement
