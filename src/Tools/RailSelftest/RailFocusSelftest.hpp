#pragma once
// The self-test of RailFocus: its fixed cases, run by the tests and the tool dispatch.
#include <string>
#include <vector>

#include "Rail/RailFocus.hpp"

namespace orlen {

struct RailFocusSelftest : RailFocus {
    // Failure lines; empty when the walk holds.
    static std::vector<std::string> selftest();
};

}  // namespace orlen
