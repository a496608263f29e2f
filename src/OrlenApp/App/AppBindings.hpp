#pragma once
// The check the composition root runs before the application starts: every
// launch service must be bound, to its subsystem or (listed in
// notBuiltLaunchServices) to the not-built stand-in. A test instance with one
// missing stops at once with a line naming it (exit 70), so a forgotten
// binding fails its tests; a user's copy logs the name and binds the stand-in
// in its place.
#include <string>
#include <vector>

#include "Shell/LaunchServices.hpp"

namespace orlen {

class NotBuilt;

struct AppBindings {
    static constexpr int missingExitStatus = 70;
    // "ORLEN_ROOT: required binding missing: <name>, <name>".
    static std::string missingLine(const std::vector<std::string>& names);
    // A missing binding ends a test instance (`testInstance`) with
    // missingExitStatus; elsewhere the stand-in takes its place.
    static void complete(LaunchServices& services, NotBuilt& standIn, bool testInstance);
};

}  // namespace orlen
