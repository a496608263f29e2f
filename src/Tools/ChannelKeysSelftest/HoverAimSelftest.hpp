#pragma once
// The self-test of HoverAim's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/HoverAim.hpp"

namespace orlen {

struct HoverAimSelftest : HoverAim {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
