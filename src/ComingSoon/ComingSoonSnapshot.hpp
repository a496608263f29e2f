#pragma once
// The household's followed shows with every airing known for them, and the
// film arrivals with the time they were fetched: the one value the Coming
// Soon calendar is built from, and what the household's other devices fetch
// as "/comingsoon.json".
//
// Its JSON form is byte-exact: keys sorted at every level, compact, "/" in
// strings written "\/", dates as seconds since 1970 (a whole second without
// a fraction), an optional field without a value left out (null is never
// written). Reading is all or nothing: a required key missing or null, a
// value of the wrong JSON type, a number that is no integer where one is due
// or an enumeration text outside its list fails the whole read; a "?" key
// (the optional fields) may be missing or null, and keys the form does not
// name are passed over.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MediaMetadata/StreamingAvailabilityArrival.hpp"
#include "MediaMetadata/TVmazeShow.hpp"

namespace orlen {

struct ComingSoonSnapshot {
    // The format number this system writes.
    static constexpr std::int64_t format = 1;

    struct Show {
        std::int64_t tmdbID = 0;
        std::string name;
        std::string channelID;
        std::string channelName;
        std::optional<std::string> posterPath;  // TMDB's, beginning with "/"
        std::optional<std::string> imdbID;
        bool isAnime = false;
        std::vector<TVmazeAiring> episodes;  // in the writer's order
        std::optional<std::string> scheduleNote;

        bool operator==(const Show&) const = default;
    };

    // Kept as read; no reader compares it with `format`.
    std::int64_t v = format;
    double generatedAt = 0;  // seconds since 1970
    std::vector<Show> shows;
    std::vector<StreamingAvailabilityArrival> arrivals;  // in stored order
    std::optional<double> arrivalsFetchedAt;

    ComingSoonSnapshot(double generatedAt, std::vector<Show> shows, std::vector<StreamingAvailabilityArrival> arrivals,
                       std::optional<double> arrivalsFetchedAt = std::nullopt);

    // The JSON form as UTF-8. Throws JsonEncodingError (MediaLedger) for a
    // non-finite date or text that is not UTF-8, with no partial output.
    std::string encoded() const;
    // Throws JsonDecodingError (MediaLedger) naming the place of the fault.
    static ComingSoonSnapshot decode(std::string_view bytes);
    // The snapshot to keep of two: the present one, else the later by
    // `generatedAt`, the first on equal times.
    static const std::optional<ComingSoonSnapshot>& prefer(const std::optional<ComingSoonSnapshot>& a,
                                                          const std::optional<ComingSoonSnapshot>& b);

    bool operator==(const ComingSoonSnapshot&) const = default;
};

}  // namespace orlen
