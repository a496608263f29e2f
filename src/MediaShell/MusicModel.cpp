#include "MediaShell/MusicModel.hpp"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <tuple>
#include <unordered_map>

#include "Core/Ascii.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/Folding.hpp"
#include "I18n/Normalization.hpp"
#include "I18n/Utf8.hpp"

namespace orlen {

AlbumTrack::AlbumTrack(std::string title, std::optional<int> number, std::optional<int> disc,
                       std::optional<std::string> artist, UnifiedItem item)
    : fields_(std::make_shared<const Fields>(
          Fields{std::move(title), number, disc, std::move(artist), std::move(item)})) {}

bool operator==(const AlbumTrack& a, const AlbumTrack& b) {
    if (a.fields_ == b.fields_) return true;
    return a.id() == b.id() && a.title() == b.title() && a.number() == b.number();
}

AlbumGroup::AlbumGroup(std::string id, std::string title, std::string artist, std::optional<int> year,
                       std::optional<std::string> artworkURL, std::string peer, std::vector<AlbumTrack> tracks,
                       bool provisional)
    : fields_(std::make_shared<const Fields>(Fields{std::move(id), std::move(title), std::move(artist), year,
                                                    std::move(artworkURL), std::move(peer), std::move(tracks),
                                                    provisional})) {}

bool operator==(const AlbumGroup& a, const AlbumGroup& b) {
    if (a.fields_ == b.fields_) return true;
    return a.id() == b.id() && a.title() == b.title() && a.artist() == b.artist() &&
           a.artworkURL() == b.artworkURL() && a.tracks() == b.tracks() && a.provisional() == b.provisional();
}

std::string AlbumGroup::key(std::string_view artist, std::string_view album) {
    std::string joined;
    joined.reserve(artist.size() + 1 + album.size());
    joined.append(artist).push_back('\x01');
    joined.append(album);
    return unicode::foldDiacriticsAndCase(joined, unicode::LetterCase::fold);
}

ArtistGroup::ArtistGroup(std::string name, std::vector<AlbumGroup> albums)
    : name_(std::move(name)), albums_(std::move(albums)), id_(unicode::lower(name_)) {}

std::size_t ArtistGroup::trackCount() const {
    std::size_t count = 0;
    for (const auto& album : albums_) count += album.tracks().size();
    return count;
}

std::string MusicOrder::orderText(std::string_view text) {
    // ASCII is its own NFC form, and its root lower case is ASCII's.
    if (unicode::isASCII(text)) return Ascii::lower(text);
    return unicode::nfc(unicode::lower(text));
}

namespace {

// Sorts `values` stably by `keyOf(value, position)`, computing each key once;
// answers where each value came from.
template <class T, class KeyOf>
std::vector<std::size_t> sortByKey(std::vector<T>& values, KeyOf keyOf) {
    using Key = decltype(keyOf(values.front(), std::size_t{0}));
    std::vector<std::pair<Key, std::size_t>> keyed;
    keyed.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) keyed.emplace_back(keyOf(values[i], i), i);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> sorted;
    std::vector<std::size_t> from;
    sorted.reserve(values.size());
    from.reserve(values.size());
    for (auto& entry : keyed) {
        sorted.push_back(std::move(values[entry.second]));
        from.push_back(entry.second);
    }
    values = std::move(sorted);
    return from;
}

// The distinct artist texts of a list of albums (exactly, case and spaces
// counting), in the order they first appear, with each album's one. Albums
// share a few artists, so each distinct text is lower-cased once.
struct ArtistIndex {
    std::vector<std::uint32_t> of;        // per album: its artist
    std::vector<std::string_view> names;  // per artist, into the albums
    std::vector<std::string> order;       // per artist: its order text
};

ArtistIndex indexArtists(const std::vector<AlbumGroup>& albums) {
    ArtistIndex index;
    std::unordered_map<std::string_view, std::uint32_t> slot;
    index.of.reserve(albums.size());
    for (const auto& album : albums) {
        auto [it, fresh] = slot.try_emplace(album.artist(), static_cast<std::uint32_t>(index.names.size()));
        if (fresh) {
            index.names.push_back(album.artist());
            index.order.push_back(MusicOrder::orderText(album.artist()));
        }
        index.of.push_back(it->second);
    }
    return index;
}

// Each artist's place among the order texts; equal texts share one.
std::vector<std::uint32_t> ranks(const std::vector<std::string>& order) {
    std::vector<std::uint32_t> by(order.size());
    std::iota(by.begin(), by.end(), 0u);
    std::sort(by.begin(), by.end(), [&](std::uint32_t a, std::uint32_t b) { return order[a] < order[b]; });
    std::vector<std::uint32_t> rank(order.size());
    std::uint32_t next = 0;
    for (std::size_t i = 0; i < by.size(); ++i) {
        if (i > 0 && order[by[i]] != order[by[i - 1]]) ++next;
        rank[by[i]] = next;
    }
    return rank;
}

// One group per artist of `of`, in the order the artists first appear.
std::vector<ArtistGroup> collect(const std::vector<AlbumGroup>& albums, const std::vector<std::uint32_t>& of,
                                 std::size_t artistCount) {
    std::vector<std::vector<AlbumGroup>> lists(artistCount);
    std::vector<std::uint32_t> appearance;
    appearance.reserve(artistCount);
    for (std::size_t i = 0; i < albums.size(); ++i) {
        if (lists[of[i]].empty()) appearance.push_back(of[i]);
        lists[of[i]].push_back(albums[i]);
    }
    std::vector<ArtistGroup> artists;
    artists.reserve(appearance.size());
    for (auto artist : appearance) {
        std::string name = lists[artist].front().artist();
        artists.emplace_back(std::move(name), std::move(lists[artist]));
    }
    return artists;
}

}  // namespace

void MusicOrder::sortTracks(std::vector<AlbumTrack>& tracks) {
    sortByKey(tracks, [](const AlbumTrack& t, std::size_t) {
        return std::tuple(t.disc().value_or(1), t.number().value_or(9999), orderText(t.title()));
    });
}

namespace {

// Sorts `albums` into album order; answers their artists' index, in the new
// order.
ArtistIndex sortIndexed(std::vector<AlbumGroup>& albums) {
    auto index = indexArtists(albums);
    const auto rank = ranks(index.order);
    auto from = sortByKey(albums, [&](const AlbumGroup& g, std::size_t at) {
        return std::tuple(rank[index.of[at]], g.year().value_or(0), MusicOrder::orderText(g.title()));
    });
    std::vector<std::uint32_t> of;
    of.reserve(from.size());
    for (auto at : from) of.push_back(index.of[at]);
    index.of = std::move(of);
    return index;
}

}  // namespace

void MusicOrder::sortAlbums(std::vector<AlbumGroup>& albums) { sortIndexed(albums); }

std::vector<ArtistGroup> MusicOrder::arrange(std::vector<AlbumGroup>& albums) {
    auto index = sortIndexed(albums);
    // In album order the artists first appear in the order of their names.
    return collect(albums, index.of, index.names.size());
}

std::vector<ArtistGroup> MusicOrder::groupByArtist(const std::vector<AlbumGroup>& albumsInOrder) {
    auto index = indexArtists(albumsInOrder);
    auto artists = collect(albumsInOrder, index.of, index.names.size());
    // Both list the artists in the order they first appear. A list out of
    // album order: they are sorted by name after all.
    const auto& names = index.order;
    if (!std::is_sorted(names.begin(), names.end())) {
        std::vector<std::size_t> at(artists.size());
        std::iota(at.begin(), at.end(), std::size_t{0});
        std::stable_sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
        std::vector<ArtistGroup> sorted;
        sorted.reserve(artists.size());
        for (auto i : at) sorted.push_back(std::move(artists[i]));
        artists = std::move(sorted);
    }
    return artists;
}

}  // namespace orlen
