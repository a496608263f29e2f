#pragma once
// How the "Dropbox" library shows one listed entry: videos carry the series
// reading of their path and what title matching found for them (title,
// series, artwork), audio carries the music library's cover, anything else
// is shown as listed.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MediaLibrary/LibraryStore.hpp"
#include "MediaServe/MeshWire.hpp"

namespace orlen {

// What title matching found for one Dropbox video.
struct DropboxMatch {
    std::optional<std::string> title;
    std::optional<std::string> artwork;  // a file path
    std::optional<std::string> series;
    bool operator==(const DropboxMatch&) const = default;
};
using DropboxMatches = std::map<std::string, DropboxMatch>;  // by item id

struct DropboxDecoration {
    // A track's cover file, none when the music library has none.
    using CoverLookup = std::function<std::optional<std::string>(const std::string& trackID)>;

    static MeshEntry decorated(MeshEntry entry, const DropboxMatches& matches, const CoverLookup& cover);
    // The store's matched rows (a title or artwork), by path; a later row
    // replaces an earlier one of the same path.
    static DropboxMatches matches(const std::vector<LibraryStore::EnrichedItem>& rows);
    // "file://" and the path, percent-encoded where a URL path needs it.
    static std::string fileURL(std::string_view path);
    // Percent-encodes what a URL path does not allow (the unreserved
    // characters, the sub-delimiters, ":", "@" and "/" stay).
    static std::string pathEncoded(std::string_view text);
};

}  // namespace orlen
