/*
 * Fills in a listed entry from what is already known locally, without any lookup on the network.
 * The matches function turns store rows into a map by path, and decorated looks an entry's id up
 * in it, so ids and row paths must be spelled alike.
 */
#include "Dropbox/DropboxDecoration.hpp"

#include "Core/PercentEscape.hpp"
#include "MediaLibrary/SeriesParser.hpp"

namespace orlen {

MeshEntry DropboxDecoration::decorated(MeshEntry entry, const DropboxMatches& matches, const CoverLookup& cover) {
    if (entry.kind == "video") {
        // A series that came with the listing is kept; the path is parsed only when there is none.
        if (!entry.series) {
            if (auto reading = SeriesParser::parse(entry.id)) {
                entry.series = reading->series;
                entry.season = reading->season;
                entry.episode = reading->episode;
                entry.episodeTitle = reading->episodeTitle;
            }
        }
        if (auto match = matches.find(entry.id); match != matches.end()) {
            if (match->second.title) {
                entry.title = *match->second.title;
                // The matched series counts only together with a matched title, so a row with
                // artwork alone changes just the picture.
                if (match->second.series) entry.series = match->second.series;
            }
            if (match->second.artwork) entry.artwork = fileURL(*match->second.artwork);
        }
    } else if (entry.kind == "audio") {
        if (cover)
            if (auto path = cover(entry.id)) entry.artwork = fileURL(*path);
    }
    return entry;
}

DropboxMatches DropboxDecoration::matches(const std::vector<LibraryStore::EnrichedItem>& rows) {
    DropboxMatches out;
    for (const auto& row : rows)
        if (row.matchedTitle || row.artworkPath)
            out[row.path] = DropboxMatch{row.matchedTitle, row.artworkPath, row.matchedSeries};
    return out;
}

std::string DropboxDecoration::pathEncoded(std::string_view text) {
    return percentEscaped(text, [](unsigned char c) {
        // "%" is escaped too, so the input must be a raw path: "/a b#1.mkv" gives
        // "/a%20b%231.mkv", and encoding that again would spoil it.
        return isAlphanumericByte(c) || std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) !=
                                            std::string_view::npos;
    });
}

std::string DropboxDecoration::fileURL(std::string_view path) { return "file://" + pathEncoded(path); }

}  // namespace orlen
