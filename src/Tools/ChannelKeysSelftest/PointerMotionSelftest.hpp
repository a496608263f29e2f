#pragma once
// The self-test of PointerMotion's arithmetic: the speed's fall-back and
// clamp, the fractions carried between moves, and the scroll past an edge,
// one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/PointerMotion.hpp"

namespace orlen {

struct PointerMotionSelftest : PointerMotion {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
