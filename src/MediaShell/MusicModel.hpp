#pragma once
// The music library as plain values: a playable track, an album with its
// tracks and an artist with its albums; the album key that decides which
// tracks form one album; and the library's three orders with the grouping of
// albums into artists. Nothing here is stored or sent anywhere.
//
// Every value is immutable once made. A track and an album share their
// fields between copies, so the album and artist lists, the open album page
// and the play queue copy them at the cost of a pointer.
//
// Texts are ordered by their NFC forms, Unicode scalar by scalar (no locale
// collation, no natural-number order); "lower-cased" is the root locale's
// default lower case.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MediaServe/PeerLibrary.hpp"

namespace orlen {

class AlbumTrack {
public:
    AlbumTrack(std::string title, std::optional<int> number, std::optional<int> disc,
               std::optional<std::string> artist, UnifiedItem item);

    const std::string& title() const { return fields_->title; }
    const std::optional<int>& number() const { return fields_->number; }
    const std::optional<int>& disc() const { return fields_->disc; }
    // The track's own artist, present only where it differs from its album's.
    const std::optional<std::string>& artist() const { return fields_->artist; }
    const UnifiedItem& item() const { return fields_->item; }
    // The library entry's id.
    const std::string& id() const { return fields_->item.entry.id; }

    // The same id, title and number; disc, artist and the rest of the item
    // take no part.
    friend bool operator==(const AlbumTrack& a, const AlbumTrack& b);

private:
    struct Fields {
        std::string title;
        std::optional<int> number, disc;
        std::optional<std::string> artist;
        UnifiedItem item;
    };
    std::shared_ptr<const Fields> fields_;
};

class AlbumGroup {
public:
    // `tracks` in track order (the builder sorts them).
    AlbumGroup(std::string id, std::string title, std::string artist, std::optional<int> year,
               std::optional<std::string> artworkURL, std::string peer, std::vector<AlbumTrack> tracks,
               bool provisional);

    // The album key of the group's artist and album for the Dropbox library.
    const std::string& id() const { return fields_->id; }
    const std::string& title() const { return fields_->title; }
    const std::string& artist() const { return fields_->artist; }
    const std::optional<int>& year() const { return fields_->year; }
    // The cover's address.
    const std::optional<std::string>& artworkURL() const { return fields_->artworkURL; }
    // The library the album comes from ("Dropbox").
    const std::string& peer() const { return fields_->peer; }
    const std::vector<AlbumTrack>& tracks() const { return fields_->tracks; }
    // Its artist and title come from folder names alone: no track's own tags
    // have been read.
    bool provisional() const { return fields_->provisional; }

    // Equal id, title, artist, cover, tracks (pairwise) and provisional flag;
    // year and peer take no part.
    friend bool operator==(const AlbumGroup& a, const AlbumGroup& b);

    // The key of an album: `artist`, U+0001 and `album`, case-folded and with
    // diacritical marks dropped (NFD, non-spacing marks removed), nothing else
    // (no trimming, no space collapsing, no width folding). The separator is
    // not escaped.
    static std::string key(std::string_view artist, std::string_view album);

private:
    struct Fields {
        std::string id, title, artist;
        std::optional<int> year;
        std::optional<std::string> artworkURL;
        std::string peer;
        std::vector<AlbumTrack> tracks;
        bool provisional;
    };
    std::shared_ptr<const Fields> fields_;
};

class ArtistGroup {
public:
    // `albums` in album order.
    ArtistGroup(std::string name, std::vector<AlbumGroup> albums);

    // Exactly as the albums carry it.
    const std::string& name() const { return name_; }
    const std::vector<AlbumGroup>& albums() const { return albums_; }
    // The name lower-cased.
    const std::string& id() const { return id_; }
    // The tracks of all its albums.
    std::size_t trackCount() const;

    friend bool operator==(const ArtistGroup& a, const ArtistGroup& b) {
        return a.name_ == b.name_ && a.albums_ == b.albums_;
    }

private:
    std::string name_;
    std::vector<AlbumGroup> albums_;
    std::string id_;
};

// The library's orders. Each is a stable sort: values equal on every key keep
// the order they came in.
struct MusicOrder {
    // Disc (absent: 1), number (absent: 9999), lower-cased title.
    static void sortTracks(std::vector<AlbumTrack>& tracks);
    // Lower-cased artist, year (absent: 0), lower-cased title.
    static void sortAlbums(std::vector<AlbumGroup>& albums);
    // One artist per distinct artist text (case and spaces count), each with
    // its albums in the order given, the artists by lower-cased name; artists
    // whose names differ only in case stay apart.
    static std::vector<ArtistGroup> groupByArtist(const std::vector<AlbumGroup>& albumsInOrder);
    // Sorts `albums` into album order and answers their artist grouping.
    static std::vector<ArtistGroup> arrange(std::vector<AlbumGroup>& albums);
    // The text the orders compare: lower-cased, then NFC.
    static std::string orderText(std::string_view text);
};

}  // namespace orlen
