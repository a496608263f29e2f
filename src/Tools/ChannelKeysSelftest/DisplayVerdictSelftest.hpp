#pragma once
// The self-test of DisplayVerdict's rules: the fixed matrix of readings, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/DisplayVerdict.hpp"

namespace orlen {

struct DisplayVerdictSelftest : DisplayVerdict {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
