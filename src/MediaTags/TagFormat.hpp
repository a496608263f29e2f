#pragma once
// Which reader a file's tags need, chosen by its file-name extension.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace orlen {

class TagFormat {
public:
    enum Value : std::uint8_t { id3, flac, mp4 };

    constexpr TagFormat(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // The format of an extension without its dot, letter case ignored
    // ("MP3" as "mp3"); nullopt for an extension no reader takes ("aif",
    // "ogg", "opus", "").
    static std::optional<TagFormat> forExtension(std::string_view extension);

private:
    Value value_;
};

}  // namespace orlen

template <>
struct std::hash<orlen::TagFormat> {
    std::size_t operator()(orlen::TagFormat format) const noexcept {
        return std::hash<int>()(static_cast<int>(static_cast<orlen::TagFormat::Value>(format)));
    }
};
