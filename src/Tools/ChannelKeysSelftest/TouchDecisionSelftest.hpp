#pragma once
// The self-test of TouchDecision's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/TouchDecision.hpp"

namespace orlen {

struct TouchDecisionSelftest : TouchDecision {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
