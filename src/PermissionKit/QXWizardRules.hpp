#pragma once
// The wizard's timing and presentation rules: how long a missing grant that
// was held before may still be settling, how often to read it meanwhile,
// whether to wait instead of presenting, and how to bring the wizard forward.
// Pure.
#include <set>
#include <string>
#include <vector>

namespace qx {

struct QXWizardRules {
    // A computer up for less than this counts as freshly started.
    double loginUptimeSeconds = 600;
    // The settle window for a held grant on a freshly started computer.
    double loginSettleSeconds = 180;
    // The settle window for a held grant otherwise.
    double regrantSettleSeconds = 60;

    double settleWindow(double uptime) const;
    // 0.5 s while `elapsed` is below 15 s, 5 s from then on.
    static double settleRecheckDelay(double elapsed);
    // Every outstanding id was held on the previous run (and there is one).
    static bool shouldSettleBeforePresenting(const std::vector<std::string>& outstandingIDs,
                                             const std::set<std::string>& previouslyGranted);

    enum class Presentation { activate, frontWithoutFocus };
    static Presentation presentation(bool activate) {
        return activate ? Presentation::activate : Presentation::frontWithoutFocus;
    }
    enum class LaunchPresentation { now, whenBroughtForward };
    static LaunchPresentation launchPresentation(bool isActive, bool midSetupRelaunch) {
        return isActive || midSetupRelaunch ? LaunchPresentation::now : LaunchPresentation::whenBroughtForward;
    }
};

}  // namespace qx
