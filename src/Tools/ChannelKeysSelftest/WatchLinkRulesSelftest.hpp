#pragma once
// The self-test of WatchLinkRules's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/WatchLinkRules.hpp"

namespace orlen {

struct WatchLinkRulesSelftest : WatchLinkRules {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
