#pragma once
// The self-test of JumpRanking's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/JumpRanking.hpp"

namespace orlen {

struct JumpRankingSelftest : JumpRanking {
    // Failure lines; empty when the ranking holds. A test may hand in another
    // ranking to see the self-test catch it.
    static std::vector<std::string> selftest(const Rank& rank = JumpRanking::rank);
};

}  // namespace orlen
