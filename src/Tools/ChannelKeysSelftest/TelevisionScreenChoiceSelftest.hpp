#pragma once
// The self-test of TelevisionScreenChoice's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/TelevisionScreenChoice.hpp"

namespace orlen {

struct TelevisionScreenChoiceSelftest : TelevisionScreenChoice {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
