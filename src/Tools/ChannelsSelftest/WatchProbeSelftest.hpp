#pragma once
// The self-test of WatchProbe: its fixed cases, run by the tests and the tool dispatch.
#include <string>
#include <vector>

#include "Channels/WatchProbe.hpp"

namespace orlen {

struct WatchProbeSelftest : WatchProbe {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
