#pragma once
// The self-test of SwitcherGate's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/SwitcherGate.hpp"

namespace orlen {

struct SwitcherGateSelftest : SwitcherGate {
    // One line per failed fixed case; empty when every rule holds.
    static std::vector<std::string> selftest();
};

}  // namespace orlen
