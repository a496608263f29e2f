#pragma once
// The self-test of HomeOrder's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/HomeOrder.hpp"

namespace orlen {

struct HomeOrderSelftest : HomeOrder {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
