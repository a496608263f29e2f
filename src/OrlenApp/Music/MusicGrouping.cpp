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
    const std::string* stream;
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

std::vector<MusicGrouping::Listed> MusicGrouping::prepare(const std::vector<MeshEntry>& entries,
                                                          std::string_view base) {
    std::vector<Listed> out;
    out.reserve(entries.size());
    for (const MeshEntry& e : entries) out.push_back(Listed{MusicNames::derive(e.id), streamAddress(base, e.id)});
    return out;
}

MusicGrouping::Result MusicGrouping::group(const std::vector<MeshEntry>& entries, const std::vector<Listed>& listed,
                                           const MusicRows& rows) {
    Result out;
    std::unordered_map<std::string, WorkingGroup> groups;
    std::vector<std::string> order;  // keys as first seen, so the result does not hang on hashing
    // The key of each artist and album spelling met, made once.
    std::unordered_map<std::string, std::string> keys;
    std::string spelling;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MeshEntry& entry = entries[i];
        auto found = rows.find(entry.id);
        const MusicRow* row = found == rows.end() ? nullptr : &found->second;
        const Listed& at = listed[i];
        MusicNames::Names names = MusicNames::names(at.folder, row);
        spelling.assign(names.artist).append(1, '\0').append(names.album);
        auto known = keys.find(spelling);
        if (known == keys.end()) known = keys.emplace(spelling, AlbumGroup::key(names.artist, names.album)).first;
        const std::string& key = known->second;

        auto [slot, made] = groups.try_emplace(key);
        WorkingGroup& group = slot->second;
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
        std::optional<int> number = row && row->taggedAt && row->track ? row->track : at.folder.track;
        std::optional<std::string> trackArtist = row ? MusicNames::real(row->artist) : std::nullopt;
        if (!trackArtist) trackArtist = at.folder.trackArtist;
        if (trackArtist && *trackArtist == names.artist) trackArtist.reset();
        group.tracks.push_back(PendingTrack{i, std::move(names.title), number, row ? row->disc : std::nullopt,
                                            std::move(trackArtist), &at.stream});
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
                                UnifiedItem{std::string(peer), entries[t.entry], *t.stream, artURL});
        MusicOrder::sortTracks(tracks);
        out.albums.emplace_back(key, std::move(group.album), std::move(group.artist), group.year, std::move(artURL),
                                std::string(peer), std::move(tracks), group.provisional);
    }
    return out;
}

}  // namespace orlen
