#pragma once
// The self-test of SettingsSection's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/SettingsSearch.hpp"

namespace orlen {

struct SettingsSearchSelftest : SettingsSection {
    // The search rule against its fixtures and each section against its own
    // title; one line per failure, empty when the rule holds.
    static std::vector<std::string> searchSelftest();
    // The same checks over another rule (a changed copy must fail them).
    static std::vector<std::string> searchSelftest(const Rule& rule);
};

}  // namespace orlen
