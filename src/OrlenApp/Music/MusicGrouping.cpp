#include "Music/MusicGrouping.hpp"

#include <optional>
#include <utility>

#include "MediaServe/PeerLibrary.hpp"
#include "Music/MusicNames.hpp"

namespace orlen {

namespace {

struct PendingTrack {
    std::size_t entry;  // index into the entries
    std::string title;
    std::optional<int> number, disc;
    std::optional<std::string> artist;
    std::string stream;
};

struct WorkingGroup {
    std::string artist, album;
    std::optional<int> year;
    std::vector<PendingTrack> tracks;
    bool provisional = true;
    std::optional<std::string> art;
};

}  // namespace

std::string MusicGrouping::streamAddress(std::string_view base, std::string_view id) {
    std::string relative = "stream/";
    relative += id;
    return MeshItems::appendingSegments(base, relative);
}

std::string MusicGrouping::fileAddress(std::string_view path) {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return MeshItems::appendingPath("file:///", path);
}

MusicGrouping::Result MusicGrouping::group(const std::vector<MeshEntry>& entries, const MusicRows& rows,
                                           std::string_view base) {
    Result out;
    std::unordered_map<std::string, WorkingGroup> groups;
    std::vector<std::string> order;  // keys as first seen, so the result does not hang on hashing
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MeshEntry& entry = entries[i];
        auto found = rows.find(entry.id);
        const MusicRow* row = found == rows.end() ? nullptr : &found->second;
        MusicNames::Derived derived = MusicNames::derive(entry.id);
        std::optional<int> folderTrack = derived.track;
        std::optional<std::string> folderTrackArtist = derived.trackArtist;
        MusicNames::Names names = MusicNames::names(std::move(derived), row);
        std::string key = AlbumGroup::key(names.artist, names.album);

        auto [at, made] = groups.try_emplace(key);
        WorkingGroup& group = at->second;
        if (made) {
            order.push_back(key);
            group.artist = names.artist;
            group.album = names.album;
            group.provisional = names.provisional;
        }
        if (!group.year && row && row->year) group.year = row->year;
        if (!group.art && row && row->artwork) {
            group.art = row->artwork;
            out.albumArt[key] = *row->artwork;
        }
        if (!names.provisional) {
            group.provisional = false;
            group.artist = names.artist;
            group.album = names.album;
        }
        std::optional<int> number = row && row->taggedAt && row->track ? row->track : folderTrack;
        std::optional<std::string> trackArtist = MusicNames::real(row ? row->artist : std::nullopt);
        if (!trackArtist) trackArtist = std::move(folderTrackArtist);
        if (trackArtist && *trackArtist == names.artist) trackArtist.reset();
        group.tracks.push_back(PendingTrack{i, std::move(names.title), number, row ? row->disc : std::nullopt,
                                            std::move(trackArtist), streamAddress(base, entry.id)});
    }

    out.albums.reserve(order.size());
    for (const std::string& key : order) {
        WorkingGroup& group = groups.at(key);
        std::optional<std::string> artURL;
        if (group.art) artURL = fileAddress(*group.art);
        std::vector<AlbumTrack> tracks;
        tracks.reserve(group.tracks.size());
        for (PendingTrack& t : group.tracks)
            tracks.emplace_back(std::move(t.title), t.number, t.disc, std::move(t.artist),
                                UnifiedItem{std::string(peer), entries[t.entry], std::move(t.stream), artURL});
        MusicOrder::sortTracks(tracks);
        out.albums.emplace_back(key, std::move(group.album), std::move(group.artist), group.year, std::move(artURL),
                                std::string(peer), std::move(tracks), group.provisional);
    }
    return out;
}

}  // namespace orlen
