#pragma once
// The self-test of WarmPlan: its fixed cases, run by the tests and the tool dispatch.
#include <string>
#include <vector>

#include "Channels/WarmPlan.hpp"

namespace orlen {

struct WarmPlanSelftest : WarmPlan {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
