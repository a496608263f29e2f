#pragma once
// The self-test of SignInBundle's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/SignInBundle.hpp"

namespace orlen {

struct SignInBundleSelftest : SignInBundle {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
