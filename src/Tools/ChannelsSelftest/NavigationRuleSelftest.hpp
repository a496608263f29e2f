#pragma once
// The self-test of NavigationRule: its fixed cases, run by the tests and the tool dispatch.
#include <string>
#include <vector>

#include "Channels/NavigationRule.hpp"

namespace orlen {

struct NavigationRuleSelftest : NavigationRule {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
