#pragma once
// The self-test of SiriRemoteMap's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/SiriRemoteMap.hpp"

namespace orlen {

struct SiriRemoteMapSelftest : SiriRemoteMap {
    // Failure lines over fixed cases run with `timing` (the default one when
    // none is given); empty when the rules hold. A test hands in a broken
    // timing to see a case fail.
    static std::vector<std::string> selftest();
    static std::vector<std::string> selftest(const Timing& timing);
};

}  // namespace orlen
