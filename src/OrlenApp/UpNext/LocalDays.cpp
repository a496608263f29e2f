/*
 * Turns instants kept as doubles of seconds since 1970 into calendar instants, asks the zone
 * calendar, and turns the answer back into seconds. The calendar is taken once, when a LocalDays
 * is made, so its answers all use that one zone. startOf, addDays and atHour answer none for an
 * instant out of reach; isoDate expects one within it. utcStamp needs no zone.
 */
#include "UpNext/LocalDays.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace orlen {

namespace {

using namespace std::chrono;

unicode::Instant zoneInstant(double at) {
    // A signed 64-bit count of nanoseconds ends near 9.22e9 seconds either side of 1970, which is
    // why placeable stops at 9.0e9: a larger double has no valid conversion here.
    return unicode::Instant(duration_cast<nanoseconds>(duration<double>(at)));
}
double zoneSeconds(unicode::Instant at) { return duration<double>(at.time_since_epoch()).count(); }

// The reach of the calendar's instants (years 1678 to 2261).
bool placeable(double at) { return std::isfinite(at) && std::fabs(at) < 9.0e9; }

std::string twoDigits(int v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", v);
    return text;
}

}  // namespace

LocalDays::LocalDays() : calendar_(unicode::ZoneCalendar::host("en_US_POSIX")) {}

std::optional<double> LocalDays::startOf(double at) const {
    if (!placeable(at)) return std::nullopt;
    return zoneSeconds(calendar_.startOfDay(zoneInstant(at)));
}

std::optional<double> LocalDays::addDays(double start, int days) const {
    if (!placeable(start)) return std::nullopt;
    auto moved = calendar_.addDays(zoneInstant(start), days);
    if (!moved) return std::nullopt;
    // Taken back to the start of the day reached, so `start` may be any moment of its day and a
    // clock change on the way cannot leave the answer off the day's first instant.
    return zoneSeconds(calendar_.startOfDay(*moved));
}

std::string LocalDays::isoDate(double at) const {
    auto wall = calendar_.wall(zoneInstant(at));
    char text[16];
    std::snprintf(text, sizeof text, "%04d-", wall.year);
    return text + twoDigits(wall.month) + "-" + twoDigits(wall.day);
}

std::optional<double> LocalDays::atHour(double at, int hour) const {
    if (!placeable(at)) return std::nullopt;
    auto wall = calendar_.wall(zoneInstant(at));
    // Where clocks jump from 2:00 to 3:00, hour 2 of that day gives none.
    auto exact = calendar_.exact(wall.year, wall.month, wall.day, hour, 0, 0, unicode::RepeatedTime::first);
    if (!exact) return std::nullopt;
    return zoneSeconds(*exact);
}

std::string utcStamp(double at) {
    // The cast alone cuts toward zero, so before 1970 it would name a later second: -0.5 is
    // floored to -1 and reads 1969-12-31T23:59:59Z.
    auto seconds = sys_seconds(duration_cast<std::chrono::seconds>(duration<double>(std::floor(at))));
    auto day = floor<days>(seconds);
    year_month_day date{day};
    hh_mm_ss time{seconds - day};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

}  // namespace orlen
