/*
 * Checks the pointer arithmetic with fixed numbers: which stored speeds are accepted, how
 * fractions of a point carry from one move to the next, and how a push past a screen edge becomes
 * a scroll.
 */
#include "ChannelKeysSelftest/PointerMotionSelftest.hpp"

#include <cmath>
#include <limits>

namespace orlen {

std::vector<std::string> PointerMotionSelftest::selftest() {
    std::vector<std::string> out;
    auto expect = [&](bool holds, const char* line) {
        if (!holds) out.emplace_back(line);
    };
    expect(speed(std::nullopt) == defaultSpeed, "speed: no stored value did not give the default");
    expect(speed(std::numeric_limits<double>::quiet_NaN()) == defaultSpeed,
           "speed: a stored NaN did not give the default");
    expect(speed(0) == defaultSpeed && speed(-1) == defaultSpeed, "speed: a speed not above 0 was taken");
    expect(speed(0.2) == minSpeed && speed(5) == maxSpeed, "speed: a stored speed was not held inside its range");
    // Three moves of one point at 1.4: 1, 1, then the carried fractions make 2.
    Carry carry;
    long long moved = 0;
    for (int i = 0; i < 3; ++i) {
        const auto s = scaled(1, 0, 1.4, carry);
        moved += s.x;
        carry = s.carry;
    }
    // The carry runs 0.4, 0.8, 0.2 while the moves give 1, 1 and 2. It is compared with a
    // tolerance because these fractions are not exact in binary.
    expect(moved == 4 && std::abs(carry.x - 0.2) < 1e-9, "scaled: the fractions of earlier moves were not carried");
    // Rounding down would turn -1.4 into -2.
    expect(scaled(-1, 0, 1.4, {}).x == -1, "scaled: a move to the left was not cut toward zero");
    expect(scaled(0, 1, 1.4, {0, 0.6 - 1e-12}).y == 2,
           "scaled: a sum a rounding error short of a whole number was cut below it");
    // Wanted 1289, landed at 1279: 10 points past the edge scroll by -20, twice the distance with
    // the sign turned.
    expect(edgeScroll(1289, 400, 1279, 400) == Scroll{-20, 0}, "edgeScroll: a push past the right edge did not scroll");
    // Doubled and turned, 0.25 becomes -0.5 and must round to -1.
    expect(edgeScroll(0.25, -0.25, 0, 0) == Scroll{-1, 1}, "edgeScroll: halves did not round away from zero");
    expect(edgeScroll(10, 10, 10, 10) == Scroll{0, 0}, "edgeScroll: a pointer that landed where wanted scrolled");
    return out;
}

}  // namespace orlen
