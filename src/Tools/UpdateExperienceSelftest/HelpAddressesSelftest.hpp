#pragma once
// The self-test of the Help menu's targets and the What's New words
// ("--selftest-help"): one line per wrong answer. Reads the settings alone,
// so the run loads no graphical library.
#include <string>
#include <vector>

#include "UpdateExperience/HelpAddresses.hpp"

namespace qx {

class OrlenHelp;

struct HelpAddressesSelftest {
    static std::vector<std::string> selftest(const HelpAddresses& help);
};

// The same over the Help menu's own addresses.
struct OrlenHelpSelftest {
    static std::vector<std::string> selftest(const OrlenHelp& help);
};

}  // namespace qx
