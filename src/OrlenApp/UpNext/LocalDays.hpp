#pragma once
// The viewer's days for Up Next: the Gregorian calendar of the host's current
// time zone, US English digits and names whatever the user's locale. One
// value per operation, so a whole list is placed in one zone.
#include <optional>
#include <string>

#include "I18n/ZoneCalendar.hpp"

namespace orlen {

class LocalDays {
public:
    LocalDays();

    // The first instant of the day holding `at` (seconds since 1970).
    std::optional<double> startOf(double at) const;
    // The start of the day `days` calendar days after the day of `start`.
    std::optional<double> addDays(double start, int days) const;
    // "yyyy-MM-dd" of the day holding `at`.
    std::string isoDate(double at) const;
    // The instant whose wall clock reads `hour`:00:00 on the day of `at`,
    // the first of a repeated time; none when that time does not exist.
    std::optional<double> atHour(double at, int hour) const;
    const unicode::ZoneCalendar& calendar() const { return calendar_; }

private:
    unicode::ZoneCalendar calendar_;
};

// "yyyy-MM-ddTHH:mm:ssZ" of an instant.
std::string utcStamp(double at);

}  // namespace orlen
