#include "Updater/QXUpdate.hpp"

#include <cstdlib>

namespace qx {

std::optional<QXUpdate::LaunchCheck> QXUpdate::gateCheck;
std::optional<QXUpdate::LaunchCheck> QXUpdate::pendingRelaunch;

bool QXUpdate::launchGateSkipped(const std::vector<std::string>& arguments, const std::set<std::string>& cliFlags) {
    for (size_t i = 1; i < arguments.size(); ++i)
        if (cliFlags.count(arguments[i])) return true;
    return false;
}

// The swap gate is not built yet: every launch goes on at once.
QXUpdate::LaunchCheck QXUpdate::launchCheck(const std::string&, double, bool, const std::string&, const std::string&) {
    return LaunchCheck{Decision::launch, "no-gate", 0};
}

void QXUpdate::runRelaunchOnly() { std::exit(0); }

}  // namespace qx
