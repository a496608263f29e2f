#pragma once
// The self-test of UrlParts's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/UrlParts.hpp"

namespace orlen {

struct UrlPartsSelftest : UrlParts {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
