#pragma once
// The self-test of PlaybackQuality's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/PlaybackQuality.hpp"

namespace orlen {

struct PlaybackQualitySelftest : PlaybackQuality {
    // The failure lines of the built-in cases; empty when they all pass.
    static std::vector<std::string> selftest();
};

}  // namespace orlen
