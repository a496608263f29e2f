#pragma once
// One episode of a series, ordered by season, then number.
#include <compare>
#include <cstdint>
#include <string>

namespace orlen {

class JsonCursor;
class JsonTextWriter;

struct EpisodeKey {
    std::int64_t season = 0;  // 0 is the specials season
    std::int64_t number = 0;

    bool isNumbered() const { return season > 0; }
    std::string description() const { return "S" + std::to_string(season) + "E" + std::to_string(number); }

    void write(JsonTextWriter& writer) const;
    static EpisodeKey read(JsonCursor& cursor);

    auto operator<=>(const EpisodeKey&) const = default;
    bool operator==(const EpisodeKey&) const = default;
};

}  // namespace orlen
