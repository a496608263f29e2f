#pragma once
// The self-test of TileKeyDelivery's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/TileKeyDelivery.hpp"

namespace orlen {

struct TileKeyDeliverySelftest : TileKeyDelivery {
    // Failure lines; empty when the rule holds.
    static std::vector<std::string> selftest();
};

}  // namespace orlen
