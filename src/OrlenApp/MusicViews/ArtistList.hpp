#pragma once
// The artists of the music home, one row each (the chevron, the name, "2
// albums · 24 tracks") with a divider under it; one artist at a time is
// expanded, keyed by its lower-cased name, showing its albums as a row of
// 150-wide tiles. A new list starts with every artist collapsed.
#include <optional>
#include <string>
#include <vector>

#include <gtkmm/box.h>

#include "MediaShell/MusicState.hpp"
#include "MusicViews/AlbumTile.hpp"

namespace orlen {

class ArtistList : public Gtk::Box {
public:
    ArtistList(MusicState& music, const Palette& palette, std::string query, ArtworkLoader* loader);

    // Shows the artists matching `query` again, with the queue's current track.
    void update(const std::string& query, const Palette& palette);

    const std::vector<ArtistGroup>& artists() const { return artists_; }
    const std::optional<std::string>& open() const { return open_; }
    // The artist rows' buttons and the tiles of the expanded artists, in order.
    const std::vector<Gtk::Button*>& rowButtons() const { return rows_; }
    const std::vector<AlbumTile*>& tiles() const { return tiles_; }

private:
    void rebuild();

    MusicState& music_;
    Palette palette_;
    std::string query_;
    ArtworkLoader* loader_;
    std::optional<std::string> open_;
    std::vector<ArtistGroup> artists_;
    std::vector<const void*> shown_;  // what the rows were built from
    std::vector<Gtk::Button*> rows_;
    std::vector<AlbumTile*> tiles_;
    std::vector<AlbumGroup> tileAlbums_;
};

// Whether `album` holds the queue's current track.
bool holdsCurrent(const AlbumGroup& album, const std::optional<AlbumTrack>& current);

}  // namespace orlen
