#pragma once
// The self-test of GridFocus's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/GridFocus.hpp"

namespace orlen {

struct GridFocusSelftest : GridFocus {
    // Failure lines; empty when the policy holds.
    static std::vector<std::string> selftest();
    static std::vector<std::string> selftest(const Rules& rules);
};

}  // namespace orlen
