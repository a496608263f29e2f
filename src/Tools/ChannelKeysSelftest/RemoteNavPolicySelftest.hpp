#pragma once
// The self-test of RemoteNavPolicy's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/RemoteNavPolicy.hpp"

namespace orlen {

struct RemoteNavPolicySelftest : RemoteNavPolicy {
    // Failure lines; empty when every case holds.
    static std::vector<std::string> selftest();
    static std::vector<std::string> selftest(const Rules& rules);
};

}  // namespace orlen
