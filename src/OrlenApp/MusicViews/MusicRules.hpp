#pragma once
// The music views' pure rules: the search over albums and artists, the album
// grid's columns, the disc headings of an album page and the look of a track
// row by its state.
#include <atomic>
#include <cstddef>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MediaShell/MusicModel.hpp"

namespace orlen {

struct MusicSearch {
    // Folded for case, diacritics and width, then trimmed of white space and
    // line breaks at both ends.
    static std::string fold(std::string_view text);
    // The folded query split at spaces, empty words dropped.
    static std::vector<std::string> words(std::string_view query);
    // What an album is searched in: its title, artist and track titles, one
    // space between each, folded.
    static std::string albumText(const AlbumGroup& album);
    // Every word occurs in `text`.
    static bool matchesAll(std::string_view text, const std::vector<std::string>& words);
};

// The album search over one published album list: the albums' texts are
// folded once per list, on a worker started when the list is given, so that
// the first query only waits for what is left of it; every query after that
// only compares. A list given while the last one is still being folded
// stops that fold at its next album.
class AlbumFilter {
public:
    AlbumFilter() = default;
    AlbumFilter(const AlbumFilter&) = delete;
    AlbumFilter& operator=(const AlbumFilter&) = delete;
    ~AlbumFilter();

    // Keeps a copy of `albums` (its values share their fields) if it is not
    // the list given last.
    void setAlbums(const std::vector<AlbumGroup>& albums);
    // The albums every word of `query` occurs in, in their order; all of them
    // for a query of spaces.
    std::vector<AlbumGroup> filter(std::string_view query) const;

private:
    struct Folding {
        std::atomic<bool> stopped{false};
        std::future<std::vector<std::string>> texts;
    };
    void stopFolding() const;

    std::vector<AlbumGroup> albums_;
    mutable std::vector<std::string> texts_;
    mutable std::unique_ptr<Folding> folding_;
    bool set_ = false;
};

struct ArtistSearch {
    // The artists whose folded name holds the whole folded query (spaces
    // included), in order; all of them for an empty one.
    static std::vector<ArtistGroup> filter(const std::vector<ArtistGroup>& artists, std::string_view query);
};

struct AlbumGridColumns {
    static constexpr double minimum = 168;
    static constexpr double spacing = 18;
    static constexpr double rowSpacing = 22;
    // As many columns of at least 168 with 18 between as `width` holds, at least one.
    static int count(double width);
    // Each column's width when `count` columns share `width`.
    static double width(double width, int count);
};

struct DiscHeadings {
    // The distinct disc numbers of the tracks (those without left out) are
    // more than one.
    static bool hasDiscs(const std::vector<AlbumTrack>& tracks);
    // The disc heading above the track at `position`, none when it has none.
    static std::optional<int> headingAt(const std::vector<AlbumTrack>& tracks, std::size_t position);
};

struct TrackRowLook {
    std::string symbol;  // empty: the number cell shows `number`
    std::string number;
    bool semibold = false;
    double background = 0;  // textPrimary's opacity behind the row, 0 for none

    // The row's look by its state; `index` counts from 1.
    static TrackRowLook of(const AlbumTrack& track, int index, bool current, bool playing, bool hover);
    // "Track N, title" for a numbered track, else the title.
    static std::string accessibleName(const AlbumTrack& track);
    bool operator==(const TrackRowLook&) const = default;
};

}  // namespace orlen
