#pragma once
// Days of the Gregorian calendar as instants in the host's current time zone
// (detected again on every call, so a changed TZ is seen at once).
#include <optional>
#include <string_view>

namespace orlen::unicode {

struct CalendarDate {
    int year = 0, month = 0, day = 0;
};

// "yyyy-MM-dd" read strictly: exactly four, two and two ASCII digits with
// hyphens, naming a day that exists; nullopt for anything else.
std::optional<CalendarDate> parseISODate(std::string_view text);

// The first instant of that day in the current time zone, in seconds since
// 1970: local midnight, or the first instant after it when the zone skips
// midnight that day. nullopt when the zone or calendar cannot be made.
std::optional<double> startOfLocalDay(CalendarDate date);

}  // namespace orlen::unicode
