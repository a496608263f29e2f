#pragma once
// The arithmetic of the phone's trackpad on this computer's pointer: the speed
// factor, deltas scaled with the fractions carried from earlier moves, and the
// scroll that a push past a screen edge turns into.
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct PointerMotion {
    // Stored as ChannelKeysSettings::pointerSpeed.
    static constexpr double defaultSpeed = 1.4;
    static constexpr double minSpeed = 0.5;
    static constexpr double maxSpeed = 3.0;
    static constexpr double edgeScrollGain = 2.0;

    // Absent, not finite or not above 0: 1.4; else clamped into 0.5 to 3.0.
    static double speed(std::optional<double> stored);

    struct Carry {
        double x = 0, y = 0;
        bool operator==(const Carry&) const = default;
    };
    struct Scaled {
        long long x = 0, y = 0;  // whole points to move
        Carry carry;             // what is left over for the next move
        bool operator==(const Scaled&) const = default;
    };
    // speed × delta + carry, cut toward zero after a 1e-9 nudge away from it
    // (so a sum a rounding error short of a whole number counts as it).
    static Scaled scaled(long long dx, long long dy, double speed, Carry carry);

    struct Scroll {
        long long dx = 0, dy = 0;
        bool operator==(const Scroll&) const = default;
    };
    // (wanted − landed) × −2, rounded half away from zero.
    static Scroll edgeScroll(double wantedX, double wantedY, double landedX, double landedY);
};

}  // namespace orlen
