#pragma once
// The self-test of SiriRemoteRouter's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/SiriRemoteRouter.hpp"

namespace orlen {

struct SiriRemoteRouterSelftest : SiriRemoteRouter {
    // Failure lines over fixed cases run with routers of this `settle` and
    // `window`; empty when the rules hold.
    static std::vector<std::string> selftest(Micros settle = defaultSettle, Micros window = defaultWindow);
};

}  // namespace orlen
