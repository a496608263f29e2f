#pragma once
// Series, season and episode from a file's path alone, and the place of a
// path in a library (personal recordings, films, television) by the words of
// its folders. Pure functions of the path text, safe on any thread.
#include <optional>
#include <string>
#include <string_view>

namespace orlen {

struct SeriesInfo {
    std::string series;  // never empty
    int season = 0;      // 0 for a folder named Specials
    int episode = 0;
    std::optional<std::string> episodeTitle;  // at least two characters
    // Season and episode came from the file name alone (not a folder, not a
    // weak number pattern).
    bool strongMarker = false;

    bool operator==(const SeriesInfo&) const = default;
};

struct SeriesParser {
    enum class LibraryPlace { personal, movies, tv, unknown };

    // None when the name carries no episode mark or no series name is found.
    static std::optional<SeriesInfo> parse(std::string_view path);
    static LibraryPlace libraryPlace(std::string_view path);
};

}  // namespace orlen
