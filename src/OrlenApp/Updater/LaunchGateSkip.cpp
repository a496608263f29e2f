// Whether a launch skips the gate. Kept apart from the gate itself: the
// process entry asks it on every run, and a tool run must not bring in the
// gate's path rules (and the Unicode library they use) just to ask.
#include "Updater/QXUpdate.hpp"

namespace qx {

bool QXUpdate::launchGateSkipped(const std::vector<std::string>& arguments, const std::set<std::string>& cliFlags) {
    for (size_t i = 1; i < arguments.size(); ++i)
        if (cliFlags.count(arguments[i])) return true;
    return false;
}

}  // namespace qx
