#pragma once
// The self-test of PellimarRows's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/PellimarRows.hpp"

namespace orlen {

struct PellimarRowsSelftest : PellimarRows {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
