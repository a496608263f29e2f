#pragma once
// The grammar of the film queue's and episode ticks' preference keys.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "MediaLedger/EpisodeKey.hpp"

namespace orlen {

struct QueueKey {
    static constexpr const char* kPrefix = "q.";

    static std::string filmSeed(std::int64_t film);
    static std::string filmIn(std::int64_t film);
    static std::string filmWatched(std::int64_t film);
    static std::string episode(std::int64_t tv, const EpisodeKey& episode);

    struct Parsed {
        enum class Kind { filmSeed, filmIn, filmWatched, episode };
        Kind kind = Kind::filmSeed;
        std::int64_t id = 0;     // the film or TV id
        EpisodeKey episode;      // episode only
        bool operator==(const Parsed&) const = default;
    };
    // Nothing when the key is not one of the four shapes exactly.
    static std::optional<Parsed> parse(std::string_view key);
};

}  // namespace orlen
