#pragma once
// The self-test of ChannelNavHints's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/ChannelNavHints.hpp"

namespace orlen {

struct ChannelNavHintsSelftest : ChannelNavHints {
    // Failure lines ("decoy: ..." for a wrong case accepted, "control: ..."
    // for a right case refused); empty when every case holds.
    static std::vector<std::string> selftest();
};

}  // namespace orlen
