/*
 * Decides from plain numbers and id sets, with no clock or store of its own, how long to wait for
 * a held grant.
 */
#include "PermissionKit/QXWizardRules.hpp"

#include <algorithm>

namespace qx {

double QXWizardRules::settleWindow(double uptime) const {
    // The larger window wins, so a fresh start never shortens the wait: by default 180 s at an
    // uptime of 300, 60 s at 600.
    if (uptime < loginUptimeSeconds) return std::max(loginSettleSeconds, regrantSettleSeconds);
    return regrantSettleSeconds;
}

double QXWizardRules::settleRecheckDelay(double elapsed) { return elapsed < 15 ? 0.5 : 5; }

bool QXWizardRules::shouldSettleBeforePresenting(const std::vector<std::string>& outstandingIDs,
                                                 const std::set<std::string>& previouslyGranted) {
    // all_of is true for an empty list, which would mean waiting for nothing.
    if (outstandingIDs.empty()) return false;
    return std::all_of(outstandingIDs.begin(), outstandingIDs.end(),
                       [&](const std::string& id) { return previouslyGranted.contains(id); });
}

}  // namespace qx
