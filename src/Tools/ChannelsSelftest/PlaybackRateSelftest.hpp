#pragma once
// The self-test of PlaybackRate: its fixed cases, run by the tests and the tool dispatch.
#include <string>
#include <vector>

#include "Channels/PlaybackRate.hpp"

namespace orlen {

struct PlaybackRateSelftest : PlaybackRate {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
