#pragma once
// The household's libraries as the reading side sees them: one peer's listing
// (`PeerLibrary`) and one playable item of any library (`UnifiedItem`). Plain
// values; a reader names an item by its peer together with its entry's id.
#include <optional>
#include <string>
#include <string_view>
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

// The pure half of the mesh client (reached as MeshClient::unified and so on):
// turning fetched libraries into items, without any network.
struct MeshItems {
    // Every entry of every library as an item, sorted stably by title, then
    // peer (code points of the NFC forms). Artwork: "http://" and "https://"
    // texts stand alone, "file://" only from a library on this computer (a
    // loopback base), other texts are paths below the base.
    static std::vector<UnifiedItem> unified(const std::vector<PeerLibrary>& libraries);

    // `base` with the path `relative` appended below its path (one "/" between
    // them; characters outside a path percent-encoded), query kept.
    static std::string appendingPath(std::string_view base, std::string_view relative);
    // The same, but a segment of `relative` that is "." or ".." is written
    // "%2E" or "%2E%2E": HTTP clients fold dot segments away, so such an
    // address would name another path than the one below `base`.
    static std::string appendingSegments(std::string_view base, std::string_view relative);
    // Whether the address names this computer by a loopback literal
    // (127.0.0.0/8, ::1) or "localhost".
    static bool isLoopbackBase(std::string_view base);
};

}  // namespace orlen
