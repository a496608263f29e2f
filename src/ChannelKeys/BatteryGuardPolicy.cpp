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
    return {warn, std::min(floor, warn - BatteryGuardPolicy::minGap)};
}

Action resetAll(Memory& memory) {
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
        if (memory.warned && p >= warn + rearmMargin) return resetAll(memory);
        return Action::none();
    }
    if (!memory.floorWarnedAt) {
        memory.warned = true;
        memory.floorWarnedAt = now;
        return Action::warn(p);
    }
    if (now - *memory.floorWarnedAt < floorGrace) return Action::none();
    if (memory.sleepAskedAt && now - *memory.sleepAskedAt < sleepRetry) return Action::none();
    memory.sleepAskedAt = now;
    return Action::sleep(p);
}

std::vector<std::string> BatteryGuardPolicy::selftest() {
    constexpr double start = 1'800'000'000.0;
    struct Step {
        std::optional<int> percent;  // none: no reading
        bool onBattery;
        double at;
    };
    auto run = [&](const std::vector<Step>& steps, bool tv = true, bool enabled = true) {
        Memory memory;
        std::vector<Action> actions;
        for (const Step& s : steps) {
            std::optional<Reading> reading;
            if (s.percent) reading = Reading{*s.percent, s.onBattery};
            actions.push_back(decide(tv, enabled, reading, defaultWarn, defaultFloor, memory, start + s.at));
        }
        return actions;
    };
    auto printed = [](const std::vector<Action>& actions) {
        std::string text;
        for (const Action& a : actions) text += (text.empty() ? "" : ",") + a.describe();
        return text;
    };
    auto allNone = [](const std::vector<Action>& actions) {
        return std::ranges::all_of(actions, [](const Action& a) { return a == Action::none(); });
    };
    auto count = [](const std::vector<Action>& actions, Action::Kind kind) {
        return std::ranges::count_if(actions, [kind](const Action& a) { return a.kind == kind; });
    };

    std::vector<std::string> failures;
    const std::vector<Action> control =
        run({{21, true, 0}, {20, true, 60}, {10, true, 120}, {10, true, 150}, {10, true, 180}});
    if (control != std::vector<Action>{Action::none(), Action::warn(20), Action::warn(10), Action::none(), Action::sleep(10)})
        failures.push_back("control: expected none,warn 20,warn 10,none,sleep 10; got " + printed(control));
    if (!allNone(run({{15, true, 0}, {12, true, 400}, {8, true, 800}}, false)))
        failures.emplace_back("decoy: the guard acted outside television mode");
    if (!allNone(run({{15, true, 0}, {8, true, 400}}, true, false)))
        failures.emplace_back("decoy: the guard acted while switched off");
    if (!allNone(run({{15, false, 0}, {5, false, 400}}))) failures.emplace_back("decoy: the guard acted on the charger");
    const auto hovering = run({{20, true, 0}, {19, true, 60}, {20, true, 120}, {19, true, 180}, {21, true, 240}});
    if (count(hovering, Action::Kind::warn) != 1)
        failures.push_back("decoy: a battery hovering at the warning level warned " + printed(hovering) +
                           " (want exactly once)");
    const auto rearm = run({{20, true, 0}, {23, true, 60}, {20, true, 120}});
    if (rearm != std::vector<Action>{Action::warn(20), Action::clear(), Action::warn(20)})
        failures.push_back("rearm: got " + printed(rearm));
    const auto missing = run({{9, true, 0}, {std::nullopt, true, 300}, {std::nullopt, true, 600}});
    if (count(missing, Action::Kind::sleep) != 0) failures.push_back("decoy: slept on a missing reading: " + printed(missing));
    const auto belowAtStart = run({{8, true, 0}, {8, true, 30}, {8, true, 61}});
    if (belowAtStart != std::vector<Action>{Action::warn(8), Action::none(), Action::sleep(8)})
        failures.push_back("below floor at start: got " + printed(belowAtStart));
    const auto retry = run({{10, true, 0}, {10, true, 61}, {10, true, 100}, {10, true, 152}});
    if (retry != std::vector<Action>{Action::warn(10), Action::sleep(10), Action::none(), Action::sleep(10)})
        failures.push_back("sleep retry: got " + printed(retry));
    if (run({{18, true, 0}, {18, false, 60}}) != std::vector<Action>{Action::warn(18), Action::clear()})
        failures.emplace_back("charger after warning did not clear");
    return failures;
}

}  // namespace orlen
