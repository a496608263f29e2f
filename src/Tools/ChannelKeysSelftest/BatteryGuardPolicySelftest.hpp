#pragma once
// The self-test of BatteryGuardPolicy's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/BatteryGuardPolicy.hpp"

namespace orlen {

struct BatteryGuardPolicySelftest : BatteryGuardPolicy {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
