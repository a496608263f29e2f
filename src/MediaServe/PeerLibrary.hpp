#pragma once
// The household's libraries as the reading side sees them: one peer's listing
// (`PeerLibrary`) and one playable item of any library (`UnifiedItem`). Plain
// values; a reader names an item by its peer together with its entry's id.
#include <optional>
#include <string>
#include <vector>

#include "MediaServe/MeshWire.hpp"

namespace orlen {

struct PeerLibrary {
    std::string peer;  // the display name, as the sidebar shows it and progress keys use it
    std::string base;  // the server root: "library", "stream" and artwork paths go below it
    std::vector<MeshEntry> entries;  // in the order the peer sent them
};

struct UnifiedItem {
    std::string peer;
    MeshEntry entry;
    std::string streamURL;
    std::optional<std::string> artworkURL;
};

}  // namespace orlen
