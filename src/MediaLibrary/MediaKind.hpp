#pragma once
// The library's vocabulary of media files: audio or video, by extension alone.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace orlen {

enum class MediaKind { audio, video };

struct MediaKinds {
    // "audio" or "video"; the kind of a stored text, none for any other.
    static std::string_view rawValue(MediaKind kind);
    static std::optional<MediaKind> fromRawValue(std::string_view raw);

    // The 11 audio and 14 video extensions, lower case, without the dot.
    static const std::unordered_set<std::string_view>& audioExtensions();
    static const std::unordered_set<std::string_view>& videoExtensions();

    // The kind of a file by the lower-cased extension of its path's last
    // component; none when the extension names no kind. Reads no file.
    static std::optional<MediaKind> classify(std::string_view path);
};

// Path texts as the library reads them: components split at "/".
struct PathText {
    // The last component ("" for "" or "/"); trailing slashes are ignored.
    static std::string_view lastComponent(std::string_view path);
    // The text after the last "." of a name; empty when there is no dot or the
    // only dot begins the name (".profile" has none).
    static std::string_view extension(std::string_view name);
    // The name without its final extension and that dot.
    static std::string_view withoutExtension(std::string_view name);
};

}  // namespace orlen
