#pragma once
// The self-test of OrlenEnvPolicy's rules: one line per failed fixed case.
#include <string>
#include <vector>

#include "ChannelKeys/OrlenEnvPolicy.hpp"

namespace orlen {

struct OrlenEnvPolicySelftest : OrlenEnvPolicy {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
