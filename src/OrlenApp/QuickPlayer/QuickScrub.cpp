/*
 * Reduces a scroll to points, then to seconds, giving an empty optional where no seek is due.
 */
#include "OrlenApp/QuickPlayer/QuickScrub.hpp"

#include <cmath>

namespace orlen::QuickScrub {

std::optional<Delta> precise(Unit unit, Source source, double dx, double dy) {
    if (unit == Unit::surface) return Delta{dx, dy};
    if (source == Source::touchpad) return Delta{dx * pointsPerWheelUnit, dy * pointsPerWheelUnit};
    return std::nullopt;
}

std::optional<double> seekFor(const Delta& delta) {
    if (!std::isfinite(delta.dx) || !std::isfinite(delta.dy)) return std::nullopt;
    // (8, 2) passes, as 8 exceeds 3, and seeks by -2 seconds; (8, 6) fails, as 8 is below 9.
    if (std::fabs(delta.dx) > 1.5 * std::fabs(delta.dy) && std::fabs(delta.dx) > 0.5) return delta.dx * -0.25;
    return std::nullopt;
}

}  // namespace orlen::QuickScrub
