#pragma once
// The self-test of WizardPlacementPolicy's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/WizardPlacementPolicy.hpp"

namespace orlen {

struct WizardPlacementPolicySelftest : WizardPlacementPolicy {
    // One line per case whose decision differs from the wanted one.
    static std::vector<std::string> selftest();
};

}  // namespace orlen
