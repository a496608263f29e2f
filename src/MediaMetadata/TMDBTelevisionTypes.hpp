#pragma once
// TMDB's television values: one show and one episode, with the JSON forms the
// rest of the application stores (keys are the field names; absent optionals
// are left out and read back from missing or null).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Json.hpp"
#include "Platform/ServiceBase.hpp"

namespace orlen {

struct TMDBEpisode {
    std::int64_t season = 0;
    std::int64_t number = 0;
    std::string name;  // empty when TMDB has none
    std::optional<std::string> airDate;  // verbatim, normally "yyyy-MM-dd"
    std::optional<std::string> stillPath;

    bool operator==(const TMDBEpisode&) const = default;

    // "S2 E5".
    std::string code() const;
    // Local midnight (the day's first instant) of `airDate` in the current time
    // zone, read strictly as "yyyy-MM-dd" on the Gregorian calendar; none for
    // anything else.
    std::optional<double> airDay() const;

    json::Value toJSON() const;
    // Throws reply::DecodeError.
    static TMDBEpisode fromJSON(const json::Value& value);
};

struct TMDBSeries {
    std::int64_t tmdbID = 0;
    std::string name;
    std::optional<std::string> posterPath;
    std::optional<std::string> backdropPath;
    std::optional<std::string> firstAirYear;
    std::optional<std::string> status;
    std::optional<std::int64_t> numberOfSeasons;
    std::optional<TMDBEpisode> next;
    std::optional<TMDBEpisode> last;
    double popularity = 0;
    std::int64_t voteCount = 0;

    bool operator==(const TMDBSeries&) const = default;

    std::optional<std::string> posterURL(std::string_view width, const ServiceBase& imageBase) const;

    json::Value toJSON() const;
    // Throws reply::DecodeError.
    static TMDBSeries fromJSON(const json::Value& value);
};

}  // namespace orlen
