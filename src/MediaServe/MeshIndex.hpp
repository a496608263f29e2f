#pragma once
// The server's snapshot of its library, made once per start: the first 5,000
// rows of the store that lie at or below a served root, each under its item
// id, and the "/library" listing encoded once from them.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MediaLibrary/LibraryStore.hpp"
#include "MediaLibrary/SeriesParser.hpp"

namespace orlen {

struct MeshRecord {
    std::string path;
    std::string title;
    std::string kind;  // "video" or "audio"
    std::int64_t size = 0;
    std::optional<std::string> artworkPath;
    std::optional<SeriesInfo> series;
};

struct MeshIndex {
    static constexpr int published = 5000;

    std::map<std::string, MeshRecord> byID;
    std::string listing;  // the "/library" body

    // Whether `path` is `root` or lies below it, component by component.
    static bool isAtOrBelow(std::string_view path, std::string_view root);
    // Rows of `items` (in the store's order) at or below one of `roots`, the
    // first 5,000 of those, with the listing made from them.
    static MeshIndex build(const std::vector<LibraryStore::EnrichedItem>& items, const std::vector<std::string>& roots);
};

}  // namespace orlen
