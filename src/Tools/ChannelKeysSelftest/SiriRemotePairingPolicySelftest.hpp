#pragma once
// The self-test of SiriRemotePairingPolicy's rules: the fixed cases, one failure line each.
#include <string>
#include <vector>

#include "ChannelKeys/SiriRemotePairingPolicy.hpp"

namespace orlen {

struct SiriRemotePairingPolicySelftest : SiriRemotePairingPolicy {
    // Failure lines (at most one for the accepted forms and one for the
    // refused ones); empty when the rule holds. A test may hand in another
    // canonicaliser to see the self-test catch it.
    static std::vector<std::string> selftest(const Canonicalizer& canonical = canonicalAddress);
};

}  // namespace orlen
