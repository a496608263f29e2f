#pragma once
// One media file as found on disk (or in a cloud listing).
#include <cstdint>
#include <string>

#include "MediaLibrary/MediaKind.hpp"

namespace orlen {

struct MediaItem {
    // 0001-01-01 00:00:00 UTC in seconds since 1970: the time of a file whose
    // modification time the file system did not give.
    static constexpr double distantPast = -62135596800.0;

    std::string path;
    MediaKind kind = MediaKind::video;
    std::int64_t sizeBytes = 0;
    // The content modification time, seconds since 1970 with fraction.
    double modifiedAt = distantPast;

    bool operator==(const MediaItem&) const = default;
};

}  // namespace orlen
