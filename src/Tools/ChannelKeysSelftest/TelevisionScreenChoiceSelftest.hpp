#pragma once
// The self-tests of TelevisionScreenChoice's and TelevisionFullscreen's rules:
// the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/TelevisionScreenChoice.hpp"

namespace orlen {

struct TelevisionScreenChoiceSelftest : TelevisionScreenChoice {
    static std::vector<std::string> selftest();
};

// The self-test of TelevisionFullscreen's rule: a playing video on the
// television that covers less than the share it may already cover is asked
// to fill it, once; each condition missing, and the share at its bound,
// asks nothing.
struct TelevisionFullscreenSelftest : TelevisionFullscreen {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
