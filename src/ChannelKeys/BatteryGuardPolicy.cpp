/*
 * Turns one battery reading into at most one action. The decision first handles the cases that end
 * a guard episode, then compares the charge with the warning level and the floor, the lower level
 * where sleep is asked for. What was already said lives in the caller's Memory, so the same object
 * has to come back on the next call or warnings repeat.
 */
#include "ChannelKeys/BatteryGuardPolicy.hpp"

#include <algorithm>
#include <tuple>

namespace orlen {

namespace {

using Action = BatteryGuardPolicy::Action;
using Memory = BatteryGuardPolicy::Memory;
using Reading = BatteryGuardPolicy::Reading;

std::pair<int, int> effective(int warn, int floor) {
    warn = std::clamp(warn, BatteryGuardPolicy::warnMin, BatteryGuardPolicy::warnMax);
    floor = std::clamp(floor, BatteryGuardPolicy::floorMin, BatteryGuardPolicy::floorMax);
    // The gap wins over the stored floor: warn 12 with floor 40 gives 12 and 7. At the lowest
    // warn, 10, the floor becomes 5, so it cannot drop below floorMin.
    return {warn, std::min(floor, warn - BatteryGuardPolicy::minGap)};
}

Action resetAll(Memory& memory) {
    // Read before the wipe, because the clear is sent just when a warning is standing.
    const bool wasWarned = memory.warned;
    memory = Memory{};
    return wasWarned ? Action::clear() : Action::none();
}

}  // namespace

std::string BatteryGuardPolicy::Action::describe() const {
    switch (kind) {
        case Kind::none: return "none";
        case Kind::warn: return "warn " + std::to_string(percent);
        case Kind::sleep: return "sleep " + std::to_string(percent);
        case Kind::clear: return "clear";
    }
    return "none";
}

std::pair<int, int> BatteryGuardPolicy::levels(std::optional<int> warn, std::optional<int> floor) {
    return effective(warn.value_or(defaultWarn), floor.value_or(defaultFloor));
}

BatteryGuardPolicy::Action BatteryGuardPolicy::decide(bool televisionOn, bool enabled,
                                                      const std::optional<Reading>& reading, int warn, int floor,
                                                      Memory& memory, double now) {
    if (!televisionOn || !enabled) return resetAll(memory);
    // A missing reading leaves the memory alone, so a gap neither repeats a warning nor restarts
    // the floor timer.
    if (!reading) return Action::none();
    std::tie(warn, floor) = effective(warn, floor);
    if (!reading->onBattery) return resetAll(memory);
    const int p = reading->percent;
    if (p > floor) {
        memory.floorWarnedAt.reset();
        memory.sleepAskedAt.reset();
        if (p <= warn) {
            if (memory.warned) return Action::none();
            memory.warned = true;
            return Action::warn(p);
        }
        // With warn 20, a warned charge of 21 or 22 stays quiet and 23 clears.
        if (memory.warned && p >= warn + rearmMargin) return resetAll(memory);
        return Action::none();
    }
    // The floor warning is sent even when the higher warning already was.
    if (!memory.floorWarnedAt) {
        memory.warned = true;
        memory.floorWarnedAt = now;
        return Action::warn(p);
    }
    // A floor warning at 0 seconds allows sleep requests at 60 and then 150.
    if (now - *memory.floorWarnedAt < floorGrace) return Action::none();
    if (memory.sleepAskedAt && now - *memory.sleepAskedAt < sleepRetry) return Action::none();
    memory.sleepAskedAt = now;
    return Action::sleep(p);
}

}  // namespace orlen
