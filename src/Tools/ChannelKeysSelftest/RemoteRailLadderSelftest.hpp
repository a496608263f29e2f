#pragma once
// The self-test of RemoteRailLadder's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/RemoteRailLadder.hpp"

namespace orlen {

struct RemoteRailLadderSelftest : RemoteRailLadder {
    // Failure lines; empty when the table holds. A test may hand in another rule.
    static std::vector<std::string> selftest(const Rule& rule = RemoteRailLadder::move);
};

}  // namespace orlen
