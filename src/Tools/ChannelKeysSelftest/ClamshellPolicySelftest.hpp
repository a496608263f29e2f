#pragma once
// The self-test of ClamshellPolicy's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/ClamshellPolicy.hpp"

namespace orlen {

struct ClamshellPolicySelftest : ClamshellPolicy {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
