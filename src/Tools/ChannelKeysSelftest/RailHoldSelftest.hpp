#pragma once
// The self-test of RailHold's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/RailHold.hpp"

namespace orlen {

struct RailHoldSelftest : RailHold {
    // Failure lines; empty when the policy holds. A test may hand in another
    // rule to see the self-test catch it.
    static std::vector<std::string> selftest(const AfterPickRule& afterPick = RailHold::afterPick);
};

}  // namespace orlen
