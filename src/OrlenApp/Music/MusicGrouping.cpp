/*
 * Builds album groups in two passes: the first walks the entries, picks the names of each and
 * collects pending tracks under an album key; the second turns every collected group into tracks
 * and an album. The second pass takes over an earlier track or album from the reuse state when its
 * compared values are unchanged. Entries, prepared names, record pointers and held tracks are
 * matched by position, so they must all describe the same listing in the same order.
 */
#include "Music/MusicGrouping.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "MediaServe/PeerLibrary.hpp"
#include "Music/MusicNames.hpp"

namespace orlen {

namespace {

// A track and its group while the pass runs: texts are views into the
// listing's names and the records.
struct PendingTrack {
    std::size_t entry;  // index into the entries
    std::string_view title;
    std::optional<int> number, disc;
    std::optional<std::string_view> artist;
    const std::string* stream;
};

// Starts with the names of the first entry that met its key. Its views and pointers lead into the
// prepared names and the records, so neither may change during the pass.
struct WorkingGroup {
    std::string_view artist, album;
    std::optional<int> year;
    std::vector<PendingTrack> tracks;
    bool provisional = true;
    const std::string* art = nullptr;  // the cover file path
};

}  // namespace

std::string MusicGrouping::streamAddress(std::string_view base, std::string_view id) {
    std::string relative = "stream/";
    relative += id;
    return MeshItems::appendingSegments(base, relative);
}

std::string MusicGrouping::fileAddress(std::string_view path) {
    // The base already ends in a slash, so one leading slash is dropped: "/art/a.jpg" is appended
    // as "art/a.jpg".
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
    // An unfilled state fails the checks whatever the stamps are, so the zeros are harmless and
    // every track is made anew.
    Reuse fresh;
    return group(entries, listed, rows, fresh, 0, 0);
}

namespace {

// Whether `track` is what the pending track would make with the cover `art`.
bool sameTrack(const AlbumTrack& track, const PendingTrack& t, const std::optional<std::string>& art) {
    // The entry and its stream address are not compared: held tracks rest on the listing stamp
    // changing whenever either of those does.
    const auto& artist = track.artist();
    return track.title() == t.title && track.number() == t.number && track.disc() == t.disc &&
           artist.has_value() == t.artist.has_value() && (!artist || *artist == *t.artist) &&
           track.item().artworkURL == art;
}

// Whether `album` holds exactly the track objects of `tracks` (in any order).
bool sameTracks(const AlbumGroup& album, const std::vector<AlbumTrack>& tracks) {
    // The held album's tracks are in play order and the new ones in listing order, hence the
    // sorting of addresses before they are compared.
    if (album.tracks().size() != tracks.size()) return false;
    std::vector<const void*> before, now;
    before.reserve(tracks.size());
    now.reserve(tracks.size());
    // A track's id lives in its shared fields: its address names the object.
    for (const AlbumTrack& t : album.tracks()) before.push_back(&t.id());
    for (const AlbumTrack& t : tracks) now.push_back(&t.id());
    std::sort(before.begin(), before.end());
    std::sort(now.begin(), now.end());
    return before == now;
}

}  // namespace

MusicGrouping::Result MusicGrouping::group(const std::vector<MeshEntry>& entries, const std::vector<Listed>& listed,
                                           const MusicRows& rows, Reuse& reuse, std::uint64_t listing,
                                           std::uint64_t rowKeys) {
    // Tracks and albums survive a change of the records alone, because they are compared by value
    // before being handed on; a new listing empties them, as positions then mean other entries.
    if (!reuse.filled || reuse.listing != listing || reuse.tracks.size() != entries.size()) {
        reuse.tracks.assign(entries.size(), std::nullopt);
        reuse.albums.clear();
        reuse.rowOf.clear();
    }
    // A grown count forces a new lookup: with 101 records instead of 100, an entry that held null
    // may now have one. Pointers to map values stay valid when the map rehashes, but not once
    // records are dropped, so `rowKeys` must change then.
    if (!reuse.filled || reuse.listing != listing || reuse.rowKeys != rowKeys || reuse.rowCount != rows.size() ||
        reuse.rowOf.size() != entries.size()) {
        reuse.rowOf.resize(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            auto found = rows.find(entries[i].id);
            reuse.rowOf[i] = found == rows.end() ? nullptr : &found->second;
        }
    }
    reuse.listing = listing;
    reuse.rowKeys = rowKeys;
    reuse.rowCount = rows.size();
    reuse.filled = true;

    Result out;
    // The groups in the order their keys were first met (so the result does
    // not hang on hashing), found by key and, for each artist and album
    // spelling met, by that spelling, so a key is made once per spelling.
    std::vector<WorkingGroup> groups;
    std::vector<std::string> keys;
    std::unordered_map<std::string_view, std::size_t> byKey;
    std::unordered_map<std::string, std::size_t> bySpelling;
    // There is at most one key per entry, so this reserve rules out a reallocation, which would
    // move short strings and leave the views in `byKey` dangling.
    keys.reserve(entries.size());  // byKey views into it
    std::string spelling;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MusicRow* row = reuse.rowOf[i];
        const Listed& at = listed[i];
        // Views into `listed` and `rows`, which outlive the pass.
        MusicNames::NameViews names = MusicNames::nameViews(at.folder, row);
        // The zero byte keeps the pair "ab", "c" apart from "a", "bc".
        spelling.assign(names.artist).append(1, '\0').append(names.album);
        auto known = bySpelling.find(spelling);
        if (known == bySpelling.end()) {
            std::string key = AlbumGroup::key(names.artist, names.album);
            auto slot = byKey.find(key);
            if (slot == byKey.end()) {
                keys.push_back(std::move(key));
                groups.push_back(WorkingGroup{names.artist, names.album, std::nullopt, {}, names.provisional, nullptr});
                slot = byKey.emplace(keys.back(), groups.size() - 1).first;
            }
            known = bySpelling.emplace(spelling, slot->second).first;
        }
        const std::size_t index = known->second;
        WorkingGroup& group = groups[index];
        // The first year and the first cover met in listing order win, whereas the names below
        // come from the last entry with usable tags.
        if (!group.year && row && row->year) group.year = row->year;
        if (!group.art && row && row->artwork) {
            group.art = &*row->artwork;
            out.albumArt[keys[index]] = *row->artwork;
        }
        if (!names.provisional) {
            group.provisional = false;
            group.artist = names.artist;
            group.album = names.album;
        }
        // The tag's number counts only if the tags were read and hold one; otherwise a file named
        // "03 - Song" gives 3.
        std::optional<int> number = row && row->taggedAt && row->track ? row->track : at.folder.track;
        std::optional<std::string_view> trackArtist = row ? MusicNames::nameIn(row->artist) : std::nullopt;
        if (!trackArtist && at.folder.trackArtist) trackArtist = *at.folder.trackArtist;
        // A track artist is kept only where it differs from the album artist of this same entry.
        if (trackArtist && *trackArtist == names.artist) trackArtist.reset();
        group.tracks.push_back(
            PendingTrack{i, names.title, number, row ? row->disc : std::nullopt, trackArtist, &at.stream});
    }

    std::unordered_map<std::string, AlbumGroup> published;
    published.reserve(groups.size());
    out.albums.reserve(groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        WorkingGroup& group = groups[g];
        std::optional<std::string> artURL;
        // The cover is shared by the whole group, so finding one remakes all of its tracks, not
        // just the one whose record holds it.
        if (group.art) artURL = fileAddress(*group.art);
        std::vector<AlbumTrack> tracks;
        tracks.reserve(group.tracks.size());
        bool allKept = true;
        for (const PendingTrack& t : group.tracks) {
            std::optional<AlbumTrack>& held = reuse.tracks[t.entry];
            if (held && sameTrack(*held, t, artURL)) {
                tracks.push_back(*held);
                continue;
            }
            allKept = false;
            std::optional<std::string> artist;
            if (t.artist) artist = std::string(*t.artist);
            tracks.emplace_back(std::string(t.title), t.number, t.disc, std::move(artist),
                                UnifiedItem{std::string(peer), entries[t.entry], *t.stream, artURL});
            held = tracks.back();
        }
        // Kept tracks alone do not prove the album unchanged: if one of three moved to another
        // album, the two left are still kept, and only the comparison of track sets tells.
        auto before = allKept ? reuse.albums.find(keys[g]) : reuse.albums.end();
        if (before != reuse.albums.end() && before->second.title() == group.album &&
            before->second.artist() == group.artist && before->second.year() == group.year &&
            before->second.artworkURL() == artURL && before->second.provisional() == group.provisional &&
            sameTracks(before->second, tracks)) {
            out.albums.push_back(before->second);
        } else {
            // Held tracks are stored per entry, so sorting this list does not disturb them.
            MusicOrder::sortTracks(tracks);
            out.albums.emplace_back(keys[g], std::string(group.album), std::string(group.artist), group.year,
                                    std::move(artURL), std::string(peer), std::move(tracks), group.provisional);
        }
        // The key can be moved out here because `byKey`, which views it, is not used after the
        // first pass.
        published.emplace(std::move(keys[g]), out.albums.back());
    }
    // Replacing the whole map drops albums that no longer have tracks.
    reuse.albums = std::move(published);
    return out;
}

}  // namespace orlen
