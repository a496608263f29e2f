#pragma once
// TVmaze's schedule of a show as the application keeps it: one show with its
// outlet and airings, and the rules that place an airing on the viewer's
// calendar (its episode code, its instant, its local day, whether it is out)
// and pick a show's coming airings and its last aired one.
//
// Both values have a JSON form whose keys are the field names; Up Next's
// shows file and the Coming Soon snapshot store it, so its keys are a file
// format: absent optionals are left out and read back from missing or null,
// required members must carry their exact JSON type (integers strictly),
// unknown keys are ignored.
//
// Instants are seconds since 1970-01-01 UTC. Nothing is remembered on a value:
// every day is worked out at the call in the host's time zone of that moment,
// so a change of zone is followed at once. Days are placed for the years
// 1678 to 2261 (the reach of the calendar's instants); an airing outside them
// has no day.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Json.hpp"
#include "I18n/ZoneCalendar.hpp"

namespace orlen {

struct TVmazeAiring {
    // Where the show goes out: a web channel, or a broadcast network (also
    // when no outlet is known).
    enum class Kind { streaming, broadcast };

    std::int64_t season = 0;
    std::optional<std::int64_t> number;  // none for a special
    std::string name;                    // may be empty
    std::optional<std::string> airDate;  // as published, "yyyy-MM-dd"
    std::optional<std::string> airstamp;  // as published, ISO 8601 with a zone
    bool hasTime = false;                // a time of day was published
    Kind kind = Kind::broadcast;
    std::optional<std::string> outlet;
    std::optional<std::string> country;

    bool operator==(const TVmazeAiring&) const = default;

    // "S2 E5"; "S3 Special" without a number.
    std::string code() const;
    // The published instant: only with `hasTime`, and only for an airstamp
    // "yyyy-MM-ddTHH:mm:ss" with "Z" or a "+hh:mm"/"-hh:mm" offset (no
    // fraction).
    std::optional<double> instant() const;
    // The first instant of the local day of `instant`, else of `airDate`
    // (exactly "yyyy-MM-dd", a day that exists), else none.
    std::optional<double> airDay() const;
    // The same in `calendar`'s days (one calendar for a whole list).
    std::optional<double> airDay(const unicode::ZoneCalendar& calendar) const;
    // `instant` and the air day at once (the airstamp read once), in
    // `calendar`'s days.
    struct Placement {
        std::optional<double> instant;
        std::optional<double> day;
    };
    Placement placement(const unicode::ZoneCalendar& calendar) const;
    // Out by `at`: the instant, else the day's start, has come; false
    // without either.
    bool hasAired(double at) const;

    json::Value toJSON() const;
    // Throws reply::DecodeError.
    static TVmazeAiring fromJSON(const json::Value& value);
};

// "streaming" / "broadcast", and back (none for any other text).
std::string_view rawValue(TVmazeAiring::Kind kind);
std::optional<TVmazeAiring::Kind> airingKind(std::string_view raw);

struct TVmazeShow {
    std::int64_t tvmazeID = 0;
    std::string name;
    std::optional<std::string> status;     // TVmaze's word ("Running", "Ended")
    std::optional<std::string> premiered;  // as published, "yyyy-MM-dd"
    TVmazeAiring::Kind kind = TVmazeAiring::Kind::broadcast;
    std::optional<std::string> outlet;
    std::optional<std::string> country;
    std::optional<std::string> imdb;
    std::optional<std::int64_t> thetvdb;
    std::optional<std::string> pageURL;
    std::optional<TVmazeAiring> next;
    std::optional<TVmazeAiring> previous;
    std::vector<TVmazeAiring> episodes;  // empty unless fetched with its episodes

    bool operator==(const TVmazeShow&) const = default;

    // `status` is exactly "Ended".
    bool isEnded() const;
    // The first four characters of `premiered`; none when it is shorter.
    std::optional<std::string> premiereYear() const;
    // The airings of today and the next `days` days (`days` + 1 calendar days,
    // both ends included) from `episodes`, else from `next` alone; a timed
    // airing that began more than an hour before `now` is left out. Ordered
    // by day, season and number (none as 0), stably. Negative `days`: none.
    std::vector<TVmazeAiring> upcoming(std::int64_t days, double now) const;
    // The aired airing with the greatest (instant or day, season, number),
    // the first in list order among equals; from `episodes`, else from
    // `previous` then `next`.
    std::optional<TVmazeAiring> lastAired(double now) const;

    json::Value toJSON() const;
    // Throws reply::DecodeError.
    static TVmazeShow fromJSON(const json::Value& value);
};

}  // namespace orlen
