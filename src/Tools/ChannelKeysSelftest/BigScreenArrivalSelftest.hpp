#pragma once
// The self-test of BigScreenArrival's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/BigScreenArrival.hpp"

namespace orlen {

struct BigScreenArrivalSelftest : BigScreenArrival {
    // One line per failed check, in order; empty when all hold.
    static std::vector<std::string> selftest();
};

}  // namespace orlen
