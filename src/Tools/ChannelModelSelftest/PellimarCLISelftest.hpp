#pragma once
// "--selftest-pellimar": checks the shipped command pack, and the launcher's
// rows against the catalogue and the jump palette.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ChannelModel/PellimarCLI.hpp"

namespace orlen {

class Defaults;

struct PellimarCLISelftest : PellimarCLI {
    struct Check {
        std::filesystem::path pack;  // the shipped command pack
        // The jump palette's row ids for fresh navigation and shell states;
        // on failure, why they could not be had.
        std::function<std::vector<std::string>(std::string& why)> paletteRowIDs;
    };
    // The failure lines; `rowCount` gets the number of rows for the empty query.
    static std::vector<std::string> failures(const ChannelPresence& presence, const Defaults& defaults,
                                             const Check& check, size_t& rowCount);
    // "FAIL: " lines and the summary "pellimar: PASS|FAIL (<rows> channel rows, <n> failures)"; 0 or 1.
    static int selftest(const ChannelPresence& presence, const Defaults& defaults, const Check& check,
                        std::ostream& out);
};

}  // namespace orlen
