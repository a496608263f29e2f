#pragma once
// The self-test of ChannelStartHere: the measured start pages, a person's own
// page over ours, and the values it must not take, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/ChannelStartHere.hpp"

namespace orlen {

struct ChannelStartHereSelftest : ChannelStartHere {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
