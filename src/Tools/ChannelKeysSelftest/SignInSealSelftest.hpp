#pragma once
// The self-test of SignInSeal's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/SignInSeal.hpp"

namespace orlen {

struct SignInSealSelftest : SignInSeal {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
