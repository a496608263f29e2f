#pragma once
// The self-test of SweepSafety's label rules: the decoys the sweep must never
// press and the controls it must, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/SweepSafety.hpp"

namespace orlen {

struct SweepSafetySelftest : SweepSafety {
    static std::vector<std::string> selftest();
    // The account owner the self-tests' lines speak of.
    static constexpr const char* selftestOwner = "Sam";
};

}  // namespace orlen
