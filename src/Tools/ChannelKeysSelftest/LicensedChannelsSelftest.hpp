#pragma once
// The self-test of LicensedChannels: the channels whose films are always
// protected, and the free ones that are not, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/SweepSafety.hpp"

namespace orlen {

struct LicensedChannelsSelftest : LicensedChannels {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
