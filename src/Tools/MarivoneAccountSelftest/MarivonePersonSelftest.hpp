#pragma once
// The self-test of MarivonePerson: its fixed cases, run by the tests and the tool dispatch.
#include <string>
#include <vector>

#include "MarivoneAccount/MarivonePerson.hpp"

namespace marivone {

struct MarivonePersonSelftest : MarivonePerson {
    // The rules' own cases: one line per case that failed, none when all pass.
    static std::vector<std::string> selftest();
};

}  // namespace marivone
