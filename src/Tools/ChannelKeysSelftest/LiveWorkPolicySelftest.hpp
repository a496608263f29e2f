#pragma once
// The self-test of LiveWorkPolicy's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/LiveWorkPolicy.hpp"

namespace orlen {

struct LiveWorkPolicySelftest : LiveWorkPolicy {
    // One line per wrong answer of the rule's fixed cases; empty when all hold.
    static std::vector<std::string> selftest();
};

}  // namespace orlen
