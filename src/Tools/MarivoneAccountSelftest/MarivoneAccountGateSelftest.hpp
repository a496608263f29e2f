#pragma once
// The self-test of MarivoneAccountGate: its fixed cases, run by the tests and the tool dispatch.
#include <string>
#include <vector>

#include "MarivoneAccount/MarivoneAccountGate.hpp"

namespace marivone {

struct MarivoneAccountGateSelftest : MarivoneAccountGate {
    static int selfTest(MarivonePro& kit, const Report& report);
};

}  // namespace marivone
