/*
 * Converts pointer deltas and edge pushes to whole numbers without keeping state: the caller
 * passes the carry from one result into the next call.
 */
#include "ChannelKeys/PointerMotion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orlen {

namespace {
// A finite value as a whole number, held inside the 64-bit range.
long long whole(double v) {
    if (!std::isfinite(v)) return 0;
    // Just under the largest 64-bit value, since converting a double outside the range is
    // undefined.
    constexpr double limit = 9.2e18;
    return static_cast<long long>(std::clamp(v, -limit, limit));
}
}  // namespace

double PointerMotion::speed(std::optional<double> stored) {
    if (!stored || !std::isfinite(*stored) || !(*stored > 0)) return defaultSpeed;
    return std::min(std::max(*stored, minSpeed), maxSpeed);
}

PointerMotion::Scaled PointerMotion::scaled(long long dx, long long dy, double speed, Carry carry) {
    const double fx = speed * double(dx) + carry.x;
    const double fy = speed * double(dy) + carry.y;
    auto cut = [](double f) { return whole(std::trunc(f >= 0 ? f + 1e-9 : f - 1e-9)); };
    const long long x = cut(fx), y = cut(fy);
    // At speed 1.4, three moves of 1 give 1, 1 and 2 points, with carries of about 0.4, 0.8 and
    // 0.2.
    return {x, y, {fx - double(x), fy - double(y)}};
}

PointerMotion::Scroll PointerMotion::edgeScroll(double wantedX, double wantedY, double landedX, double landedY) {
    return {whole(std::round((wantedX - landedX) * -edgeScrollGain)),
            whole(std::round((wantedY - landedY) * -edgeScrollGain))};
}

}  // namespace orlen
