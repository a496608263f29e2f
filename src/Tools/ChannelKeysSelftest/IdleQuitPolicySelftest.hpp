#pragma once
// The self-test of IdleQuitPolicy's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/IdleQuitPolicy.hpp"

namespace orlen {

struct IdleQuitPolicySelftest : IdleQuitPolicy {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
