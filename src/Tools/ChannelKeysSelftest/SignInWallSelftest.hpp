#pragma once
// The self-test of SignInWall's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/SignInWall.hpp"

namespace orlen {

struct SignInWallSelftest : SignInWall {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
