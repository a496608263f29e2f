#pragma once
// The self-test of SpatialNav's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/SpatialNav.hpp"

namespace orlen {

struct SpatialNavSelftest : SpatialNav {
    // Failure lines; empty when the rule holds. A test may hand in a broken rule.
    static std::vector<std::string> selftest(const Rule& rule = [](const std::optional<Target>& c, Direction d,
                                                                   const std::vector<Target>& t,
                                                                   std::optional<double> a) { return next(c, d, t, a); });
};

}  // namespace orlen
