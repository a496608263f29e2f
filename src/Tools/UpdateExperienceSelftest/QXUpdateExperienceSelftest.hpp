#pragma once
// The update experience's self-test ("--selftest-update-experience"): the
// hooks adopt() wires, the card's hold against the silent switch and the
// in-use reading, and the Software Update submenu put into a probe menu
// bar once however often it is asked for. Everything it changes is put
// back. Main thread.
#include <string>
#include <vector>

#include "UpdateExperience/QXUpdateExperience.hpp"

namespace qx {

struct QXUpdateExperienceSelftest {
    // The failure lines (none: everything held).
    static std::vector<std::string> selftest(QXUpdateExperience& experience);
};

}  // namespace qx
