#pragma once
// The self-test of SignInPhrase's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/SignInPhrase.hpp"

namespace orlen {

struct SignInPhraseSelftest : SignInPhrase {
    static std::vector<std::string> selftest();
    // The same with another default source, for a test that checks the checks.
    static std::vector<std::string> selftest(const Source& source);
};

}  // namespace orlen
