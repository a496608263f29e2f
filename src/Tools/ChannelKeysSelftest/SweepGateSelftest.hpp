#pragma once
// The self-test of SweepGate's page judgements: landings and titles, the
// channel's own site, purchase and account pages and the way to watch, one
// failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/SweepGate.hpp"

namespace orlen {

struct SweepGateSelftest : SweepGate {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
