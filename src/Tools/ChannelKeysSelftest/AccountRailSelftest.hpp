#pragma once
// The self-test of AccountRail's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/AccountRail.hpp"

namespace orlen {

struct AccountRailSelftest : AccountRail {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
