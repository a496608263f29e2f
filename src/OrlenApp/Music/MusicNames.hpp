#pragma once
// The names of a Dropbox music file: read from its folders and file name
// until its tags are read, then from the tags wherever they hold a name.
// Pure: these read nothing but their arguments and run on any thread.
#include <optional>
#include <string>
#include <string_view>

#include "Music/MusicRow.hpp"

namespace orlen {

struct MusicNames {
    // What a path says. Fields in this order.
    struct Derived {
        std::string artist;  // the album artist from the folders, or "Various artists"
        std::string album;   // the album from the folders, or "Loose tracks"
        std::string title;   // the track title from the file name
        std::optional<int> track;  // the number at the start of the file name
        // The artist the file name names before " - ", only for a file
        // without an artist folder.
        std::optional<std::string> trackArtist;

        bool operator==(const Derived&) const = default;
    };

    // The names one file goes by.
    struct Names {
        std::string artist, album, title;
        // Named from its folders alone (no usable tags).
        bool provisional = true;

        bool operator==(const Names&) const = default;
    };

    static constexpr std::string_view variousArtists = "Various artists";
    static constexpr std::string_view looseTracks = "Loose tracks";

    // The text after the last dot of the id's last component; empty when it
    // has none (or starts with its only dot).
    static std::string extension(std::string_view id);
    // The names in `path` (an entry id, folders separated by "/").
    static Derived derive(std::string_view path);
    // The same names as views into `folder` and `row`, which outlive them.
    struct NameViews {
        std::string_view artist, album, title;
        bool provisional = true;
    };

    // The trimmed text when it counts as a name: not empty, not a
    // placeholder such as "Unknown Artist" or "N/A", and holding at least one
    // letter or number; else none.
    static std::optional<std::string> real(const std::optional<std::string>& value);
    // The same as a view into `value`.
    static std::optional<std::string_view> nameIn(const std::optional<std::string>& value);
    // The tags' names when `row` was read and its album or title is a name,
    // the folder names (provisional) otherwise.
    static Names names(std::string_view id, const MusicRow* row);
    // The same with the path's names already derived.
    static Names names(const Derived& folder, const MusicRow* row);
    static NameViews nameViews(const Derived& folder, const MusicRow* row);
    // Whether two album titles name the same album: their letters and
    // numbers, lower-cased, are equal, or, when the shorter has at least six
    // characters, one holds the other.
    static bool sameAlbum(std::string_view a, std::string_view b);
};

}  // namespace orlen
