/*
 * Turns a count of seconds since 1970 into the date texts by way of the host's calendar for the
 * given locale.
 */
#include "SettingsWindow/SettingsDates.hpp"

#include <chrono>
#include <cmath>

#include "I18n/ZoneCalendar.hpp"

namespace orlen {

std::string SettingsDates::mediumShort(double seconds, const std::string& locale) {
    // NaN and the infinities leave here, because converting them to a whole nanosecond count is
    // undefined.
    if (!std::isfinite(seconds)) return {};
    using namespace std::chrono;
    const unicode::Instant at{duration_cast<nanoseconds>(duration<double>(seconds))};
    return unicode::ZoneCalendar::host(locale).formatMediumDateShortTime(at, locale);
}

std::string SettingsDates::abbreviated(double seconds, const std::string& locale) {
    if (!std::isfinite(seconds)) return {};
    using namespace std::chrono;
    const unicode::Instant at{duration_cast<nanoseconds>(duration<double>(seconds))};
    return unicode::ZoneCalendar::host(locale).formatSkeleton(at, "yMMMd", locale);
}

}  // namespace orlen
