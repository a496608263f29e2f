#include "MediaTags/TagFormat.hpp"

#include <array>
#include <string>
#include <utility>

#include "Core/Ascii.hpp"

namespace orlen {

std::optional<TagFormat> TagFormat::forExtension(std::string_view extension) {
    static constexpr std::array<std::pair<std::string_view, TagFormat::Value>, 10> formats{{
        {"mp3", id3}, {"aac", id3}, {"aiff", id3}, {"wav", id3},
        {"flac", flac},
        {"m4a", mp4}, {"m4b", mp4}, {"mp4", mp4}, {"alac", mp4}, {"aac4", mp4},
    }};
    // Every name in the table is ASCII, so only ASCII letters need folding.
    const std::string lower = Ascii::lower(extension);
    for (const auto& [name, format] : formats)
        if (name == lower) return TagFormat(format);
    return std::nullopt;
}

}  // namespace orlen
