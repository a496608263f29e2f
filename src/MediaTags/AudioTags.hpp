#pragma once
// The descriptive tags of one audio file, as one format reader found them.
#include <cstdint>
#include <optional>
#include <string>

#include "Core/Bytes.hpp"

namespace orlen {

struct AudioTags {
    // Every field is absent at creation.
    std::optional<std::string> title{};
    std::optional<std::string> artist{};
    std::optional<std::string> album{};
    std::optional<std::string> albumArtist{};
    std::optional<std::int64_t> track{};
    std::optional<std::int64_t> trackTotal{};
    std::optional<std::int64_t> disc{};
    std::optional<std::int64_t> year{};
    // The embedded picture file, byte for byte as the tag stores it.
    std::optional<Bytes> artwork{};
    // Its media type, for example "image/jpeg".
    std::optional<std::string> artworkMIME{};

    // No title, artist, album or album artist; numbers, year and artwork do
    // not count.
    bool isEmpty() const { return !title && !artist && !album && !albumArtist; }

    bool operator==(const AudioTags&) const = default;
};

}  // namespace orlen
