#pragma once
// The self-test of SignInPopupRule: its fixed cases, run by the tests and the tool dispatch.
#include <string>
#include <vector>

#include "Channels/SignInPopupRule.hpp"

namespace orlen {

struct SignInPopupRuleSelftest : SignInPopupRule {
    static std::vector<std::string> selftest();
};

}  // namespace orlen
