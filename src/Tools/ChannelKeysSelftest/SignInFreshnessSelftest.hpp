#pragma once
// The self-test of SignInFreshness's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/SignInFreshness.hpp"

namespace orlen {

struct SignInFreshnessSelftest : SignInFreshness {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
