/*
 * Plays short battery histories through the guard's decision and compares the resulting actions
 * with the expected warnings, clears and sleeps. One lambda feeds the steps in time order while a
 * single memory carries over between them, which is how delays and repeat warnings come under
 * test. The other lambdas reduce an action list to text, an all-quiet answer or a count for the
 * checks that follow.
 */
#include "ChannelKeysSelftest/BatteryGuardPolicySelftest.hpp"

#include <algorithm>

namespace orlen {

std::vector<std::string> BatteryGuardPolicySelftest::selftest() {
    constexpr double start = 1'800'000'000.0;
    struct Step {
        std::optional<int> percent;  // none: no reading
        bool onBattery;
        // An offset added to start, so a scenario depends on the gaps between its steps and not on
        // the real clock.
        double at;
    };
    // The memory is created afresh in each call, so scenarios cannot influence one another; within
    // a call the steps must be listed in time order.
    auto run = [&](const std::vector<Step>& steps, bool tv = true, bool enabled = true) {
        Memory memory;
        std::vector<Action> actions;
        for (const Step& s : steps) {
            std::optional<Reading> reading;
            // With no percent the optional stays empty, and the step's onBattery value never
            // reaches the decision.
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
    // Falling to 20 warns, and reaching 10 at 120 warns again. At 150 only 30 have passed, so
    // nothing happens; at 180 the full 60 have passed and the guard sleeps.
    const std::vector<Action> control =
        run({{21, true, 0}, {20, true, 60}, {10, true, 120}, {10, true, 150}, {10, true, 180}});
    if (control != std::vector<Action>{Action::none(), Action::warn(20), Action::warn(10), Action::none(), Action::sleep(10)})
        failures.push_back("control: expected none,warn 20,warn 10,none,sleep 10; got " + printed(control));
    if (!allNone(run({{15, true, 0}, {12, true, 400}, {8, true, 800}}, false)))
        failures.emplace_back("decoy: the guard acted outside television mode");
    if (!allNone(run({{15, true, 0}, {8, true, 400}}, true, false)))
        failures.emplace_back("decoy: the guard acted while switched off");
    if (!allNone(run({{15, false, 0}, {5, false, 400}}))) failures.emplace_back("decoy: the guard acted on the charger");
    // One point above the warning level must not re-arm the warning: of 20, 19, 20, 19, 21 only
    // the first step warns.
    const auto hovering = run({{20, true, 0}, {19, true, 60}, {20, true, 120}, {19, true, 180}, {21, true, 240}});
    if (count(hovering, Action::Kind::warn) != 1)
        failures.push_back("decoy: a battery hovering at the warning level warned " + printed(hovering) +
                           " (want exactly once)");
    // A rise to 23 does re-arm it, so the return to 20 warns a second time. Together with the
    // hovering case this puts the re-arm level above 21 and no higher than 23.
    const auto rearm = run({{20, true, 0}, {23, true, 60}, {20, true, 120}});
    if (rearm != std::vector<Action>{Action::warn(20), Action::clear(), Action::warn(20)})
        failures.push_back("rearm: got " + printed(rearm));
    // The battery was under the floor and far more than 60 goes by, yet an unknown level must
    // never lead to sleep.
    const auto missing = run({{9, true, 0}, {std::nullopt, true, 300}, {std::nullopt, true, 600}});
    if (count(missing, Action::Kind::sleep) != 0) failures.push_back("decoy: slept on a missing reading: " + printed(missing));
    // Starting under both levels gives one warning carrying the actual 8, and the wait before
    // sleep still applies.
    const auto belowAtStart = run({{8, true, 0}, {8, true, 30}, {8, true, 61}});
    if (belowAtStart != std::vector<Action>{Action::warn(8), Action::none(), Action::sleep(8)})
        failures.push_back("below floor at start: got " + printed(belowAtStart));
    // After the sleep at 61, the step at 100 is only 39 later and stays quiet; the one at 152 is
    // 91 later and asks again.
    const auto retry = run({{10, true, 0}, {10, true, 61}, {10, true, 100}, {10, true, 152}});
    if (retry != std::vector<Action>{Action::warn(10), Action::sleep(10), Action::none(), Action::sleep(10)})
        failures.push_back("sleep retry: got " + printed(retry));
    // The level stays at 18, so plugging in is the only thing that can cause the clear.
    if (run({{18, true, 0}, {18, false, 60}}) != std::vector<Action>{Action::warn(18), Action::clear()})
        failures.emplace_back("charger after warning did not clear");
    return failures;
}

}  // namespace orlen
