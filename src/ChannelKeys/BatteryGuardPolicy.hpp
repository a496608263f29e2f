#pragma once
// The battery guard's rules for a computer that drives a television on
// battery: from one reading, whether to recommend plugging in, to put the
// computer to sleep, to take the warnings back or to do nothing. Pure: the
// reading, the stored levels, the time and the memory between calls come in
// as arguments; the memory goes back out through its reference.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orlen {

struct BatteryGuardPolicy {
    static constexpr int defaultWarn = 20;
    static constexpr int defaultFloor = 10;
    static constexpr int warnMin = 10, warnMax = 50;
    static constexpr int floorMin = 5, floorMax = 40;
    // The floor stays at least this many points below the warning level.
    static constexpr int minGap = 5;
    // After a warning the charge must climb this far above the warning level
    // before the warning is taken back and may come again.
    static constexpr int rearmMargin = 3;
    // Seconds from the floor warning to the first sleep request.
    static constexpr double floorGrace = 60;
    // Least seconds between two sleep requests.
    static constexpr double sleepRetry = 90;

    struct Reading {
        int percent = 0;
        bool onBattery = false;
        bool operator==(const Reading&) const = default;
    };

    // Owned by the caller, handed to every decision. Times are seconds since
    // 1970-01-01 UTC.
    struct Memory {
        bool warned = false;
        std::optional<double> floorWarnedAt;
        std::optional<double> sleepAskedAt;
        bool operator==(const Memory&) const = default;
    };

    struct Action {
        enum class Kind { none, warn, sleep, clear };
        Kind kind = Kind::none;
        int percent = 0;  // for warn and sleep

        static Action none() { return {}; }
        static Action warn(int p) { return {Kind::warn, p}; }
        static Action sleep(int p) { return {Kind::sleep, p}; }
        static Action clear() { return {Kind::clear, 0}; }
        bool operator==(const Action&) const = default;
        // "none", "warn 20", "sleep 10", "clear".
        std::string describe() const;
    };

    // The (warning level, floor) in effect for the stored values.
    static std::pair<int, int> levels(std::optional<int> warn, std::optional<int> floor);

    static Action decide(bool televisionOn, bool enabled, const std::optional<Reading>& reading, int warn, int floor,
                         Memory& memory, double now);
};

}  // namespace orlen
