#pragma once
// One dated episode of a followed show, made from TVmaze's schedule or from
// TMDB's next or last episode. Instants are seconds since 1970; `day` is the
// local midnight starting the air day in the host's zone at the time it was
// made.
#include <cstdint>
#include <optional>
#include <string>

#include "MediaMetadata/TMDBTelevisionTypes.hpp"
#include "MediaMetadata/TVmazeShow.hpp"
#include "UpNext/LocalDays.hpp"

namespace orlen {

struct ScheduledEpisode {
    std::int64_t season = 0;
    std::optional<std::int64_t> number;  // none for a special without one
    std::string name;
    double day = 0;
    std::optional<double> instant;
    std::optional<std::string> outlet;
    bool isBroadcast = false;
    std::optional<std::string> country;
    std::string source;  // "tmdb" or "tvmaze"

    bool operator==(const ScheduledEpisode&) const = default;

    // None for an airing without an air day (in `days`, the host's days
    // looked up once for a whole list).
    static std::optional<ScheduledEpisode> fromTVmaze(const TVmazeAiring& airing);
    static std::optional<ScheduledEpisode> fromTVmaze(const TVmazeAiring& airing, const LocalDays& days);
    // The same with the air day and exact moment already worked out.
    static ScheduledEpisode fromTVmaze(const TVmazeAiring& airing, double day, std::optional<double> instant);
    // None for an episode without an air day.
    static std::optional<ScheduledEpisode> fromTMDB(const TMDBEpisode& episode);

    // "S2 E5"; "S2 Special" without a number.
    std::string code() const;
    // "airs on NHK in JP", "airs on NHK", "on Netflix"; empty without an outlet.
    std::string whereLine() const;
    // Episode order: day, season, number (none as 0).
    static bool before(const ScheduledEpisode& a, const ScheduledEpisode& b);
};

}  // namespace orlen
