#pragma once
// This program's side of the command launcher Pellimar: "--pellimar-rows"
// prints the channel rows for a query, and a normal launch of an installed
// copy records where its program lives ("pellimar-binary" in the support
// folder) for the launcher to run. Its self-test ("--selftest-pellimar") is a
// tool of its own (PellimarCLISelftest).
// Nothing here needs a display or the session bus.
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "ChannelKeys/PellimarRows.hpp"

namespace orlen {

class ChannelPresence;

struct PellimarCLI {
    static constexpr const char* binaryFileName = "pellimar-binary";

    // The channels shown on home (in home order), then the others.
    static std::vector<PellimarRows::Channel> channelRows(const ChannelPresence& presence);

    // The rows' JSON and one line feed; always 0.
    static int printRows(const ChannelPresence& presence, const std::string& query, std::ostream& out);

    struct Install {
        bool inPlace = false;                   // the copy runs from its install folder
        std::optional<std::string> executable;  // the running program's path
        std::filesystem::path support;          // the support folder
    };
    // Writes the program's path to "pellimar-binary" when this copy is
    // installed and the file says otherwise; true when it wrote. Failures are
    // ignored.
    static bool recordInstalledBinary(const Install& install);

protected:
    // The file's bytes; none when it cannot be read.
    static std::optional<std::string> readWhole(const std::filesystem::path& path);
};

}  // namespace orlen
