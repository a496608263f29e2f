#pragma once
// The self-test of QXUpdate: its fixed cases, run by the tests and the tool dispatch.
#include <string>
#include <vector>

#include "Updater/QXUpdate.hpp"

namespace qx {

struct InstallLockSelftest : QXUpdate {
    // The rule on a table of places laid out in a scratch folder; the lines of
    // every wrong answer.
    static std::vector<std::string> locationSelftest();
};

}  // namespace qx
