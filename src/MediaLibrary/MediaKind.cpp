/*
 * Sorts media files into audio and video by name alone, and cuts path texts into components and
 * extensions. classify goes from the path to its last component, to the text after the last dot,
 * to a lower-case copy, which it looks up in the audio set and then in the video set. The path
 * functions return views, so the text given to them must outlive the result.
 */
#include "MediaLibrary/MediaKind.hpp"

#include "Core/Ascii.hpp"

namespace orlen {

std::string_view MediaKinds::rawValue(MediaKind kind) { return kind == MediaKind::audio ? "audio" : "video"; }

// The match is exact, so "Audio" gives no kind.
std::optional<MediaKind> MediaKinds::fromRawValue(std::string_view raw) {
    if (raw == "audio") return MediaKind::audio;
    if (raw == "video") return MediaKind::video;
    return std::nullopt;
}

const std::unordered_set<std::string_view>& MediaKinds::audioExtensions() {
    static const std::unordered_set<std::string_view> set{"mp3",  "flac", "m4a",  "aac", "wav", "ogg",
                                                          "opus", "aiff", "alac", "wma", "ape"};
    return set;
}

const std::unordered_set<std::string_view>& MediaKinds::videoExtensions() {
    static const std::unordered_set<std::string_view> set{"mp4", "mkv", "mov", "avi", "m4v", "webm", "ts",
                                                          "m2ts", "wmv", "flv", "mpg", "mpeg", "vob", "ogv"};
    return set;
}

std::optional<MediaKind> MediaKinds::classify(std::string_view path) {
    std::string_view ext = PathText::extension(PathText::lastComponent(path));
    // Longer than any known extension: no kind, and no copy to lower-case.
    if (ext.empty() || ext.size() > 4) return std::nullopt;
    // "/a/Song.FLAC" gives "FLAC", then "flac", and is audio; the sets hold lower-case text only.
    std::string lower = Ascii::lower(ext);
    if (audioExtensions().contains(lower)) return MediaKind::audio;
    if (videoExtensions().contains(lower)) return MediaKind::video;
    return std::nullopt;
}

std::string_view PathText::lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return "";
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view PathText::extension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    // A leading dot belongs to the name, while "a.tar.gz" gives "gz" and "name." gives an empty
    // text.
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

std::string_view PathText::withoutExtension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

}  // namespace orlen
