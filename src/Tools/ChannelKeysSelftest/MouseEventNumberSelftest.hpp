#pragma once
// The self-test of MouseEventNumber: a disabled rule numbers nothing, an
// enabled one seeds from the system's count once and pairs each mouse-up with
// the latest mouse-down, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/MouseEventNumber.hpp"

namespace orlen {

struct MouseEventNumberSelftest : MouseEventNumber {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
