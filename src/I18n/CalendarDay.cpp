/*
 * Reads a strict date text into a CalendarDate and turns such a date into an instant through ICU's
 * Gregorian calendar. The two functions share no state; the first checks that the day exists, and
 * the second relies on that.
 */
#include "I18n/CalendarDay.hpp"

#include <chrono>
#include <memory>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace orlen::unicode {

std::optional<CalendarDate> parseISODate(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
    auto digits = [&](std::size_t at, std::size_t n) -> std::optional<int> {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    auto y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (!y || !m || !d) return std::nullopt;
    std::chrono::year_month_day ymd{std::chrono::year{*y}, std::chrono::month{static_cast<unsigned>(*m)},
                                    std::chrono::day{static_cast<unsigned>(*d)}};
    if (!ymd.ok()) return std::nullopt;
    return CalendarDate{*y, *m, *d};
}

// ICU calendars are lenient by default, so a date that skipped parseISODate is not refused: 31
// April would roll over to 1 May.
std::optional<double> startOfLocalDay(CalendarDate date) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    if (!zone) return std::nullopt;
    // The calendar adopts the zone, which is why the unique_ptr releases it here.
    icu::GregorianCalendar calendar(zone.release(), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return std::nullopt;
    // A midnight the zone skips reads as the first instant after the gap.
    calendar.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    // A new calendar holds the current time, and set() below leaves the milliseconds alone;
    // without clear() they would leak into the result.
    calendar.clear();
    // ICU counts months from zero, so March goes in as 2.
    calendar.set(date.year, date.month - 1, date.day, 0, 0, 0);
    UDate millis = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return millis / 1000.0;
}

}  // namespace orlen::unicode
