/*
 * Decides which library rows are served and under which ids. build filters the rows through
 * isAtOrBelow, keeps a record for each id, then derives the listing from those same records, so
 * listed ids and lookups agree.
 */
#include "MediaServe/MeshIndex.hpp"

#include "MediaServe/MeshWire.hpp"

namespace orlen {

bool MeshIndex::isAtOrBelow(std::string_view path, std::string_view root) {
    while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
    if (root.empty()) return false;
    // The root folder's own slash is already the separator, so the check at the end would fail for
    // "/media".
    if (root == "/") return path.starts_with('/');
    if (!path.starts_with(root)) return false;
    // The next character must be a slash: "/media/film" does not cover "/media/films/a.mkv".
    return path.size() == root.size() || path[root.size()] == '/';
}

MeshIndex MeshIndex::build(const std::vector<LibraryStore::EnrichedItem>& items, const std::vector<std::string>& roots) {
    MeshIndex index;
    int taken = 0;
    for (const auto& item : items) {
        if (taken >= published) break;
        bool served = false;
        for (const auto& r : roots) served = served || isAtOrBelow(item.path, r);
        if (!served) continue;
        // Only served rows count toward the limit, and with no roots nothing is served.
        ++taken;
        MeshRecord record;
        record.path = item.path;
        record.title = item.displayTitle;
        record.kind = item.kind == MediaKind::video ? "video" : "audio";
        record.size = item.sizeBytes;
        record.artworkPath = item.artworkPath;
        if (item.kind == MediaKind::video) record.series = SeriesParser::parse(item.path);
        index.byID[MeshWire::itemId(item.path)] = std::move(record);
    }
    std::vector<MeshEntry> entries;
    entries.reserve(index.byID.size());
    for (const auto& [id, r] : index.byID) {
        MeshEntry e{id, r.title, r.kind, r.size, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
        // The listing gives an address made from the id; the local path stays in the record, where
        // the server looks it up.
        if (r.artworkPath) e.artwork = "/art/" + id;
        if (r.series) {
            e.series = r.series->series;
            e.season = r.series->season;
            e.episode = r.series->episode;
            e.episodeTitle = r.series->episodeTitle;
        }
        entries.push_back(std::move(e));
    }
    MeshWire::sort(entries);
    index.listing = MeshWire::encode(entries);
    return index;
}

}  // namespace orlen
