#pragma once
// One calendar day of the Coming Soon calendar: its "yyyy-MM-dd" text with
// the year, month and day. Keys order by their text, which for the canonical
// zero-padded texts is the order of the days; equality and hashing take all
// four fields.
//
// Instants are seconds since 1970-01-01 00:00:00 UTC, as doubles.
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Json.hpp"
#include "I18n/ZoneCalendar.hpp"

namespace orlen {

struct DayKey {
    std::string raw;  // "yyyy-MM-dd"
    std::int64_t year = 1970;
    std::int64_t month = 1;
    std::int64_t day = 1;

    DayKey() : raw("1970-01-01") {}
    // `raw` is "%04d-%02d-%02d" of the three numbers, which are taken as they
    // are (callers give real dates; the text tables check their index).
    DayKey(std::int64_t year, std::int64_t month, std::int64_t day);

    // The key of a text, or none: the text must be its own canonical form
    // (four digits, "-", two digits, "-", two digits) and name a day that
    // exists in the proleptic Gregorian calendar (year 1 or later).
    static std::optional<DayKey> parse(std::string_view text);
    // The day as the number yyyymmdd (20260115): for keys of the years 0 to
    // 9999 (what `parse` and `of` give) numbers order as the texts do.
    std::int64_t number() const { return year * 10000 + month * 100 + day; }
    // The number of the key `parse` makes of the text, without making it; 0
    // for a text `parse` refuses.
    static std::int64_t numberOf(std::string_view text);
    // The key of a number `numberOf` gave.
    static DayKey ofNumber(std::int64_t number) { return DayKey(number / 10000, number / 100 % 100, number % 100); }
    // The day on which `instant` falls in `calendar`.
    static DayKey of(double instant, const unicode::ZoneCalendar& calendar);

    // 12:00 of this day in `calendar`; 0 when the calendar cannot form it.
    double noon(const unicode::ZoneCalendar& calendar) const;
    // The day `days` days later (earlier when negative), stepped from noon so
    // a daylight-saving change never skips or repeats a day; this day when
    // the calendar cannot add.
    DayKey adding(std::int64_t days, const unicode::ZoneCalendar& calendar) const;
    // 1 Sunday ... 7 Saturday, of this day's noon.
    int weekday(const unicode::ZoneCalendar& calendar) const;

    const std::string& description() const { return raw; }

    // {"day","month","raw","year"}. Reading refuses (reply::DecodeError) what
    // the text parser refuses, and numbers that disagree with the text.
    json::Value toJSON() const;
    static DayKey fromJSON(const json::Value& value);

    bool operator==(const DayKey&) const = default;
    std::weak_ordering operator<=>(const DayKey& other) const { return raw.compare(other.raw) <=> 0; }
};

// The instant as the ICU calendar types take it.
unicode::Instant instantOf(double seconds);
double secondsOf(unicode::Instant instant);

// The day a film arrives: its instant's day in the Gregorian calendar of
// "America/New_York", the streaming services' home zone. Up Next's arrivals
// and the Coming Soon feed both count arrival days by it.
class ArrivalDays {
public:
    ArrivalDays();
    DayKey of(double instant) const { return DayKey::of(instant, calendar_); }
    const unicode::ZoneCalendar& calendar() const { return calendar_; }

private:
    unicode::ZoneCalendar calendar_;
};

DayKey arrivalDay(double instant);

}  // namespace orlen

template <>
struct std::hash<orlen::DayKey> {
    std::size_t operator()(const orlen::DayKey& key) const noexcept;
};
