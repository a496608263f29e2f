#pragma once
// The self-test of SiteAddress's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/SiteAddress.hpp"

namespace orlen {

struct SiteAddressSelftest : SiteAddress {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
