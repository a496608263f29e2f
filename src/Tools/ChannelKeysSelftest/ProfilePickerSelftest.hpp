#pragma once
// The self-test of ProfilePicker's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/ProfilePicker.hpp"

namespace orlen {

struct ProfilePickerSelftest : ProfilePicker {
    // Failure lines ("decoy: ..." for a wrong case accepted, "control: ..."
    // for a right case refused); empty when every case holds. The cases use
    // two fixture names of their own as the preference.
    static std::vector<std::string> selftest();
};

}  // namespace orlen
