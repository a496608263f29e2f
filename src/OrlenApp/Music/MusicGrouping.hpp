#pragma once
// The Dropbox music entries and their records as album groups: one pass over
// the entries in listing order with a map by album key. Which names an album
// shows, its year and cover, its tracks' numbers, artists and order, and the
// address each track plays from are decided here. Pure: nothing is read but
// the arguments.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "MediaServe/MeshWire.hpp"
#include "MediaShell/MusicModel.hpp"
#include "Music/MusicNames.hpp"
#include "Music/MusicRow.hpp"

namespace orlen {

using MusicRows = std::unordered_map<std::string, MusicRow>;

struct MusicGrouping {
    struct Result {
        // One group per album key, in no particular order.
        std::vector<AlbumGroup> albums;
        // Album key to the first cover file path found among its tracks.
        std::unordered_map<std::string, std::string> albumArt;
    };

    // The library's name for its items.
    static constexpr std::string_view peer = "Dropbox";

    // What a publication needs of one entry that depends only on its id and
    // the base: the names its path gives and its stream address. Made once
    // per listing; the records change between publications, these do not.
    struct Listed {
        MusicNames::Derived folder;
        std::string stream;
    };
    static std::vector<Listed> prepare(const std::vector<MeshEntry>& entries, std::string_view base);

    // What one publication leaves for the next of the same listing: each
    // entry's record and the track made of it, and the albums by key. A
    // track whose names, numbers and cover are unchanged is handed on as it
    // was, and so is an album whose tracks and names all are, so a
    // republication makes only what changed.
    struct Reuse {
        // The caller's stamps of the entries and of the records the
        // pointers below were taken from: records are only ever added (the
        // count tells) or all dropped at once (the caller's `rowKeys`
        // changes).
        std::uint64_t listing = 0;
        std::uint64_t rowKeys = 0;
        std::size_t rowCount = 0;
        bool filled = false;
        std::vector<const MusicRow*> rowOf;             // per entry; null: no record
        std::vector<std::optional<AlbumTrack>> tracks;  // per entry
        std::unordered_map<std::string, AlbumGroup> albums;
    };

    // `listed` is prepare's for `entries`.
    static Result group(const std::vector<MeshEntry>& entries, const std::vector<Listed>& listed,
                        const MusicRows& rows);
    // The same, taking what `reuse` holds from the last call with the same
    // stamps and leaving this call's in it.
    static Result group(const std::vector<MeshEntry>& entries, const std::vector<Listed>& listed,
                        const MusicRows& rows, Reuse& reuse, std::uint64_t listing, std::uint64_t rowKeys);
    static Result group(const std::vector<MeshEntry>& entries, const MusicRows& rows, std::string_view base) {
        return group(entries, prepare(entries, base), rows);
    }

    // Where the entry `id` streams from: `base`, "stream", then the id's
    // segments, each percent-encoded, "." and ".." as "%2E" and "%2E%2E", so
    // every address stays below "<base>/stream/".
    static std::string streamAddress(std::string_view base, std::string_view id);
    // The "file://" address of an absolute path.
    static std::string fileAddress(std::string_view path);
};

}  // namespace orlen
