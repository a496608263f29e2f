#pragma once
// The self-test of TelevisionAudioChoice's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/TelevisionAudioChoice.hpp"

namespace orlen {

struct TelevisionAudioChoiceSelftest : TelevisionAudioChoice {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
