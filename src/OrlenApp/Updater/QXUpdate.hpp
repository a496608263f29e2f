#pragma once
// The updater's launch gate: the first thing a launch asks, before any window.
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qx {

struct QXUpdate {
    enum class Decision { launch, relaunch };
    struct LaunchCheck {
        Decision decision = Decision::launch;
        std::string reason;   // a reason word
        double waited = 0;    // seconds spent waiting at the gate
    };

    // True when any argument after the program name equals one of the flags.
    static bool launchGateSkipped(const std::vector<std::string>& arguments, const std::set<std::string>& cliFlags);
    static LaunchCheck launchCheck(const std::string& bundle, double limit, bool mayRelaunch, const std::string& home,
                                   const std::string& compiledID);
    [[noreturn]] static void runRelaunchOnly();

    static std::optional<LaunchCheck> gateCheck;
    static std::optional<LaunchCheck> pendingRelaunch;
};

}  // namespace qx
