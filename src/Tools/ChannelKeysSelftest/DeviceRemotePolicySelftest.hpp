#pragma once
// The self-test of DeviceRemotePolicy's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/DeviceRemotePolicy.hpp"

namespace orlen {

struct DeviceRemotePolicySelftest : DeviceRemotePolicy {
    // The failure lines of the fixed checks; empty when every check passes.
    static std::vector<std::string> selftest();
};

}  // namespace orlen
