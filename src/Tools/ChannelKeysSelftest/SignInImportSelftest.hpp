#pragma once
// The self-test of SignInImport's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/SignInImport.hpp"

namespace orlen {

struct SignInImportSelftest : SignInImport {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
