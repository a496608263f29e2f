#pragma once
// This program's side of the command launcher Pellimar: "--pellimar-rows"
// prints the channel rows for a query, "--selftest-pellimar" checks the
// shipped command pack and the rows against the catalogue and the jump
// palette, and a normal launch of an installed copy records where its program
// lives ("pellimar-binary" in the support folder) for the launcher to run.
// Nothing here needs a display or the session bus.
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ChannelKeys/PellimarRows.hpp"

namespace orlen {

class ChannelPresence;
class Defaults;

struct PellimarCLI {
    static constexpr const char* binaryFileName = "pellimar-binary";

    // The channels shown on home (in home order), then the others.
    static std::vector<PellimarRows::Channel> channelRows(const ChannelPresence& presence);

    // The rows' JSON and one line feed; always 0.
    static int printRows(const ChannelPresence& presence, const std::string& query, std::ostream& out);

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

    struct Install {
        bool inPlace = false;                   // the copy runs from its install folder
        std::optional<std::string> executable;  // the running program's path
        std::filesystem::path support;          // the support folder
    };
    // Writes the program's path to "pellimar-binary" when this copy is
    // installed and the file says otherwise; true when it wrote. Failures are
    // ignored.
    static bool recordInstalledBinary(const Install& install);

private:
    // The file's bytes; none when it cannot be read.
    static std::optional<std::string> readWhole(const std::filesystem::path& path);
};

}  // namespace orlen
