#pragma once
// The self-test of RailRowOrder's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/RailRowOrder.hpp"

namespace orlen {

struct RailRowOrderSelftest : RailRowOrder {
    // Failure lines; empty when every check holds.
    static std::vector<std::string> selftest();
    static std::vector<std::string> selftest(const Rules& rules);
};

}  // namespace orlen
