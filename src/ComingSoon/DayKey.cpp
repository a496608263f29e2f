/*
 * Turns texts, numbers and instants into calendar-day keys and back. Every text goes through
 * numberOf, whose yyyymmdd result parse splits into fields and fromJSON uses to test stored keys.
 * Day steps and weekdays go by way of noon: the key becomes its 12:00 in the given calendar, the
 * calendar does the work, and the result is read back as a wall time. ArrivalDays keeps one New
 * York calendar so that many instants can be placed without opening it again.
 */
#include "ComingSoon/DayKey.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "ComingSoon/FeedHash.hpp"
#include "Core/Ascii.hpp"
#include "MediaMetadata/ReplyDecoding.hpp"

namespace orlen {

namespace {

// The instants the nanosecond clock of the calendar types holds (about the
// years 1678 to 2261); a date beyond is taken at the nearest end.
constexpr double dayKeyMaxSeconds = 9.2e9;

// 2024 and 2000 are leap years, 1900 is not.
bool isLeapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month indexes the table directly, so it must already be known to lie in 1 to 12.
int daysIn(std::int64_t year, std::int64_t month) {
    static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}


// Calendar fields are ints; numbers beyond them form no date.
bool fitsCalendar(std::int64_t value) { return value > -1000000 && value < 1000000; }

}  // namespace

unicode::Instant instantOf(double seconds) {
    // NaN is replaced first because clamp would let it through and llround has no defined result
    // for it.
    if (std::isnan(seconds)) seconds = 0;
    seconds = std::clamp(seconds, -dayKeyMaxSeconds, dayKeyMaxSeconds);
    // At the limit this gives 9.2e18 nanoseconds, just under the 64-bit maximum of about 9.22e18.
    return unicode::Instant(std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9))));
}

double secondsOf(unicode::Instant instant) {
    return std::chrono::duration<double>(instant.time_since_epoch()).count();
}

DayKey::DayKey(std::int64_t y, std::int64_t m, std::int64_t d) : year(y), month(m), day(d) {
    // The common case digit by digit: the feed makes a key for every dated
    // airing it reads.
    if (y >= 0 && y <= 9999 && m >= 0 && m <= 99 && d >= 0 && d <= 99) {
        // The dashes at positions 4 and 7 stay; only the digits are overwritten. The loop uses up
        // the parameter y, while the field year already has its value.
        raw = "0000-00-00";
        for (int i = 3; i >= 0; --i, y /= 10) raw[static_cast<std::size_t>(i)] = static_cast<char>('0' + y % 10);
        raw[5] = static_cast<char>('0' + m / 10);
        raw[6] = static_cast<char>('0' + m % 10);
        raw[8] = static_cast<char>('0' + d / 10);
        raw[9] = static_cast<char>('0' + d % 10);
        return;
    }
    // Three 64-bit numbers of up to 20 characters, two dashes and the end mark need 63 bytes at
    // most.
    char text[80];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                  static_cast<long long>(d));
    raw = text;
}

std::int64_t DayKey::numberOf(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return 0;
    // A byte less '0' (modulo 256) plus 6 stays below 16 only for a digit.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // Collects the high bits of all eight digit checks, so one test at the end covers them: '7'
    // gives 13, which fits in four bits, while '/' wraps to 255 and gives 261, which does not.
    unsigned spill = 0;
    auto digit = [p, &spill](std::size_t at) {
        const unsigned value = static_cast<unsigned char>(p[at] - '0');
        spill |= value + 6;
        return value;
    };
    const unsigned y = ((digit(0) * 10 + digit(1)) * 10 + digit(2)) * 10 + digit(3);
    // The month is tested before daysIn reads its table. "2026-02-29" ends here, since daysIn
    // gives 28.
    const unsigned m = digit(5) * 10 + digit(6), d = digit(8) * 10 + digit(9);
    // The Gregorian calendar has no year 0 (1 BC comes before 1 AD).
    if ((spill & ~0xFu) || y < 1 || m < 1 || m > 12 || d < 1 || d > static_cast<unsigned>(daysIn(y, m))) return 0;
    return static_cast<std::int64_t>(y) * 10000 + m * 100 + d;
}

std::optional<DayKey> DayKey::parse(std::string_view text) {
    const std::int64_t number = numberOf(text);
    if (number == 0) return std::nullopt;
    DayKey key;
    // numberOf accepts the canonical form alone, so the text can be kept as it is instead of being
    // formatted again.
    key.raw.assign(text);
    key.year = number / 10000;
    key.month = number / 100 % 100;
    key.day = number % 100;
    return key;
}

DayKey DayKey::of(double instant, const unicode::ZoneCalendar& calendar) {
    unicode::WallTime wall = calendar.wall(instantOf(instant));
    return DayKey(wall.year, wall.month, wall.day);
}

double DayKey::noon(const unicode::ZoneCalendar& calendar) const {
    // Checked before the casts to int below, which could otherwise change the value.
    if (!fitsCalendar(year) || !fitsCalendar(month) || !fitsCalendar(day)) return 0;
    auto at = calendar.lenient(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day), 12, 0, 0);
    return at ? secondsOf(*at) : 0;
}

DayKey DayKey::adding(std::int64_t days, const unicode::ZoneCalendar& calendar) const {
    double start = noon(calendar);
    // A step too large for the calendar's int leaves the day where it is.
    if (!fitsCalendar(days)) return of(start, calendar);
    auto moved = calendar.addDays(instantOf(start), static_cast<int>(days));
    return of(moved ? secondsOf(*moved) : start, calendar);
}

int DayKey::weekday(const unicode::ZoneCalendar& calendar) const {
    return calendar.wall(instantOf(noon(calendar))).weekday;
}

json::Value DayKey::toJSON() const {
    json::Value out = json::Value::object();
    out["day"] = day;
    out["month"] = month;
    out["raw"] = raw;
    out["year"] = year;
    return out;
}

DayKey DayKey::fromJSON(const json::Value& value) {
    const std::string where = "day key";
    reply::requireObject(value, where);
    DayKey read;
    read.day = reply::requiredInt(value, "day", where);
    read.month = reply::requiredInt(value, "month", where);
    read.raw = reply::requiredString(value, "raw", where);
    read.year = reply::requiredInt(value, "year", where);
    auto parsed = parse(read.raw);
    if (!parsed) throw reply::DecodeError(where + ": \"" + read.raw + "\" is no day");
    // The texts are the same here, so a difference can only lie in year, month or day.
    if (*parsed != read) throw reply::DecodeError(where + ": the numbers disagree with \"" + read.raw + "\"");
    return read;
}

namespace {
// ICU's own zone data always holds New York; UTC stands in should it not.
unicode::ZoneCalendar newYorkCalendar() {
    if (auto calendar = unicode::ZoneCalendar::make("America/New_York", "en_US_POSIX")) return *calendar;
    return *unicode::ZoneCalendar::make("UTC", "en_US_POSIX");
}
}  // namespace

ArrivalDays::ArrivalDays() : calendar_(newYorkCalendar()) {}

// Opens a calendar for each call; for many instants, keep one ArrivalDays and ask it.
DayKey arrivalDay(double instant) { return ArrivalDays().of(instant); }

}  // namespace orlen

// Takes the same four fields as equality, so equal keys hash alike.
std::size_t std::hash<orlen::DayKey>::operator()(const orlen::DayKey& key) const noexcept {
    return orlen::FeedHash().add(key.raw).add(key.year).add(key.month).add(key.day).value();
}
