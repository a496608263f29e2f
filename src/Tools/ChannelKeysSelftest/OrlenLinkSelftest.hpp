#pragma once
// The self-test of OrlenLink's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/OrlenLink.hpp"

namespace orlen {

struct OrlenLinkSelftest : OrlenLink {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
