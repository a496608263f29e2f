/*
 * Turns the distance between an episode's day and today into a short phrase. Both are first
 * reduced to calendar day numbers in one zone, and their difference picks the wording from nearest
 * to farthest. The air time is added only to days still ahead and to today.
 */
#include "UpNext/EpisodeWhen.hpp"

#include <chrono>
#include <cmath>

#include "I18n/ZoneCalendar.hpp"

namespace orlen {

namespace {

using namespace std::chrono;

unicode::Instant zoneInstant(double at) {
    return unicode::Instant(duration_cast<nanoseconds>(duration<double>(at)));
}

// Days since 1970 of the wall date, so a difference counts dates and a day of 23 or 25 hours still
// counts as one.
std::int64_t civil(const unicode::WallTime& w) {
    return sys_days{year{w.year} / month{static_cast<unsigned>(w.month)} / day{static_cast<unsigned>(w.day)}}
        .time_since_epoch()
        .count();
}

std::string airTime(const ScheduledEpisode& episode, const unicode::ZoneCalendar& calendar, std::string_view locale) {
    if (!episode.instant) return {};
    std::string time = calendar.formatPattern(zoneInstant(*episode.instant), "h:mma", locale, std::pair{"am", "pm"});
    // "9:00pm" becomes "9pm"; "9:30pm" has no ":00" and stays.
    for (auto at = time.find(":00"); at != std::string::npos; at = time.find(":00")) time.erase(at, 3);
    return " " + time;
}

}  // namespace

std::string EpisodeWhen::when(const ScheduledEpisode& episode, bool past, double now, std::string_view locale) {
    return when(episode, past, now, locale, unicode::ZoneCalendar::host(locale));
}

std::string EpisodeWhen::when(const ScheduledEpisode& episode, bool past, double now, std::string_view locale,
                              const unicode::ZoneCalendar& calendar) {
    // 9.0e9 seconds are 9.0e18 nanoseconds, just under the 64-bit limit of about 9.22e18, so the
    // casts of both values below cannot overflow.
    if (!std::isfinite(now) || !std::isfinite(episode.day) || std::fabs(episode.day) > 9.0e9 ||
        std::fabs(now) > 9.0e9)
        return {};
    const auto today = calendar.startOfDay(zoneInstant(now));
    const auto day = zoneInstant(episode.day);
    const std::int64_t n = civil(calendar.wall(day)) - civil(calendar.wall(today));
    const std::string aired = past ? "aired " : "";
    if (n == -1) return "aired yesterday";
    if (n == 0) return (past ? "aired today" : "today") + airTime(episode, calendar, locale);
    if (n == 1) return "tomorrow" + airTime(episode, calendar, locale);
    // Only 2 to 6 days either way get here; at 7 the weekday would be today's own name.
    if (std::llabs(n) <= 6) {
        std::string weekday = calendar.formatPattern(day, "EEE", locale);
        return past ? aired + weekday : weekday + airTime(episode, calendar, locale);
    }
    const double apart = std::fabs(episode.day - duration<double>(today.time_since_epoch()).count());
    return aired + calendar.formatPattern(day, apart > yearAfter ? "MMM d, yyyy" : "MMM d", locale);
}

}  // namespace orlen
