#pragma once
// The three shelves of the library pane, with their headings and the fixed
// width-to-height ratio of their tiles.
#include <array>
#include <optional>
#include <functional>
#include <string_view>

namespace orlen {

class ShelfID {
public:
    enum Value { keepWatching, films, music };
    static constexpr std::array<Value, 3> all{keepWatching, films, music};

    constexpr ShelfID(Value v) : value_(v) {}
    // None for any text but the exact raw values ("Films" is none).
    static std::optional<ShelfID> fromRaw(std::string_view raw);

    constexpr Value value() const { return value_; }
    constexpr operator Value() const { return value_; }
    std::string_view rawValue() const;
    // "Keep watching", "Films", "Music".
    std::string_view title() const;
    // 2/3 for the video shelves, 1 for music.
    double ratio() const;


private:
    Value value_;
};

}  // namespace orlen

template <>
struct std::hash<orlen::ShelfID> {
    std::size_t operator()(const orlen::ShelfID& id) const noexcept {
        return std::hash<std::string_view>{}(id.rawValue());
    }
};
