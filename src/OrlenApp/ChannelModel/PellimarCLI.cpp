/*
 * Serves the command launcher in two ways: it prints the channels matching a query as JSON, and it
 * leaves the program's path in a file.
 */
#include "ChannelModel/PellimarCLI.hpp"

#include <fstream>
#include <set>
#include <sstream>

#include "ChannelModel/ChannelPresence.hpp"
#include "Platform/AtomicFile.hpp"

namespace orlen {

std::optional<std::string> PellimarCLI::readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // An empty file sets the fail bit on bytes, not on in, so it reads as an empty string and not
    // as unreadable.
    if (in.bad()) return std::nullopt;
    return bytes.str();
}

std::vector<PellimarRows::Channel> PellimarCLI::channelRows(const ChannelPresence& presence) {
    std::vector<PellimarRows::Channel> out;
    std::set<std::string> shown;
    for (const auto& c : presence.visible()) {
        shown.insert(c.id);
        out.push_back({c.id, c.name, c.isMusic(), true});
    }
    // The last field is looked up, so a channel that both lists name is marked as shown in both
    // its rows.
    for (const auto& c : presence.hidden()) out.push_back({c.id, c.name, c.isMusic(), shown.contains(c.id)});
    return out;
}

int PellimarCLI::printRows(const ChannelPresence& presence, const std::string& query, std::ostream& out) {
    out << PellimarRows::json(PellimarRows::rows(channelRows(presence), query)) << '\n';
    out.flush();
    return 0;
}

bool PellimarCLI::recordInstalledBinary(const Install& install) {
    if (!install.inPlace || !install.executable || install.executable->empty()) return false;
    std::error_code ec;
    // The error code keeps this call from throwing and is not read; the result of the write below
    // decides the answer.
    std::filesystem::create_directories(install.support, ec);
    const auto file = install.support / binaryFileName;
    // A missing file reads as nullopt, which equals no path, so the first run goes on to write.
    // The comparison is byte for byte: a trailing line feed in the file would count as a
    // difference.
    if (readWhole(file) == *install.executable) return false;
    return !AtomicFile::write(file, *install.executable).has_value();
}

}  // namespace orlen
