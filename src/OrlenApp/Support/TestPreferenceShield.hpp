#pragma once
// Keeps a test instance's preference writes in memory, away from the user's
// real preferences.
#include "Platform/Environment.hpp"

namespace orlen {

struct TestPreferenceShield {
    // Ends the process with status 70 when a test instance cannot be shielded.
    static void installIfTestInstance(const EnvMap& environment);
    // The user's real home folder (from the password database, not $HOME).
    static std::string realHome();
};

}  // namespace orlen
