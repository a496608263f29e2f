#pragma once
// One record of the Dropbox music store: what was read of one audio file,
// keyed by its entry id (the file's path in Dropbox). Texts are the tag
// values as read; whether one counts as a name is decided when names are
// made (MusicNames). Times are seconds since 1970.
#include <optional>
#include <string>

namespace orlen {

struct MusicRow {
    std::optional<std::string> title{};
    std::optional<std::string> artist{};
    std::optional<std::string> album{};
    std::optional<std::string> albumArtist{};
    std::optional<int> track{};
    std::optional<int> disc{};
    std::optional<int> year{};
    // Absolute path of the album's cover file in the store's artwork folder.
    std::optional<std::string> artwork{};
    // When the file's tags were read successfully.
    std::optional<double> taggedAt{};
    // When the last read of the file failed.
    std::optional<double> failedAt{};
    // A sentence about the last read; never stored.
    std::optional<std::string> note{};

    bool operator==(const MusicRow&) const = default;
};

}  // namespace orlen
