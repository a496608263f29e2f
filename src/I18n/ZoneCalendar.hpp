#pragma once
// A Gregorian calendar bound to one named time zone, a first weekday and a
// locale (the locale only decides the weekday letters and the default first
// weekday). Nothing here reads the host's zone or locale: the caller names
// them. Copies share the immutable zone; every operation is const and may run
// on any thread.
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orlen::unicode {

using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

// Wall-clock reading of an instant in the calendar's zone.
struct WallTime {
    int year = 0, month = 0, day = 0;  // month 1...12
    int hour = 0, minute = 0, second = 0;
    long nanosecond = 0;
    int weekday = 1;  // 1 Sunday ... 7 Saturday
};

enum class RepeatedTime { first, last };

class ZoneCalendar {
public:
    // nullopt when ICU does not know the zone id. `firstWeekday` 1 (Sunday)
    // ... 7; absent: the locale's own.
    static std::optional<ZoneCalendar> make(std::string_view zoneId, std::string_view localeId = "en_US",
                                            std::optional<int> firstWeekday = std::nullopt);
    // The host's current time zone (TZ, else the system's), read again on
    // every call; UTC when ICU cannot tell it.
    static ZoneCalendar host(std::string_view localeId);
    // An ICU locale id for a POSIX locale name ("en_US.UTF-8" gives "en_US",
    // "de_DE@euro" gives "de_DE"); "C", "POSIX" and empty give "en_US_POSIX".
    static std::string icuLocale(std::string_view posixName);

    const std::string& zoneId() const;
    const std::string& localeId() const;
    // Named to `make`, else the locale's, read from its data on the first
    // call that needs it (this one, or a format in the calendar).
    int firstWeekday() const;
    // Whether the first weekday is known yet: named to `make`, or read.
    bool firstWeekdayRead() const;

    WallTime wall(Instant at) const;
    // The first instant of the day that holds `at` (the first instant after a
    // skipped midnight; the first of a repeated one).
    Instant startOfDay(Instant at) const;
    bool sameDay(Instant a, Instant b) const;
    bool sameMonth(Instant a, Instant b) const;
    // The instant whose wall clock reads that date and time, strictly: a
    // skipped time gives nullopt, a repeated one its first or last
    // occurrence. Out-of-range fields give nullopt.
    std::optional<Instant> exact(int year, int month, int day, int hour, int minute, int second,
                                 RepeatedTime repeated) const;
    // Fields normalised as a lenient calendar does (minute 75 is the next hour
    // and so on); a skipped wall time is moved forward by the gap.
    std::optional<Instant> lenient(int year, int month, int day, int hour, int minute, int second) const;
    // Start of the day `days` calendar days after the day of `at`, keeping
    // the wall time when it exists there (else the lenient reading).
    std::optional<Instant> addDays(Instant at, int days) const;
    std::optional<Instant> addMonths(Instant at, int months) const;
    std::optional<Instant> monthStart(Instant at) const;
    int daysInMonth(Instant at) const;

    // The zone's offset from UTC at that instant, in seconds.
    int offsetSeconds(Instant at) const;
    // The zone's short name at that instant in US English ("PDT", "GMT-3").
    std::string abbreviation(Instant at) const;
    // The best pattern for a skeleton in `locale` ("MMMdyyyy" in en_US gives
    // "Mar 4, 2025"), in this calendar and zone.
    std::string formatSkeleton(Instant at, std::string_view skeleton, std::string_view locale) const;
    // The instant in exactly this ICU pattern ("EEE", "MMM d, yyyy", "h:mma"),
    // with the names of `locale` and this calendar's zone and Gregorian days;
    // with `amPm`, those two texts stand for the locale's AM and PM.
    std::string formatPattern(Instant at, std::string_view pattern, std::string_view locale,
                              const std::optional<std::pair<std::string, std::string>>& amPm = std::nullopt) const;
    // The full date style with no time ("Tuesday, March 4, 2025" in en_US).
    std::string formatFullDate(Instant at, std::string_view locale) const;
    // The short time style with no date ("9:41\u202fPM" in en_US).
    std::string formatShortTime(Instant at, std::string_view locale) const;
    // The medium date style with the short time style ("Mar 4, 2025, 9:41\u202fPM"
    // in en_US), as the locale joins them.
    std::string formatMediumDateShortTime(Instant at, std::string_view locale) const;
    // The full-date and short-time styles of one locale in this calendar,
    // made once for many instants (a list of dates). Not for several threads at once.
    class Formats {
    public:
        ~Formats();
        Formats(Formats&&) noexcept;
        std::string fullDate(Instant at) const;
        std::string shortTime(Instant at) const;

    private:
        friend class ZoneCalendar;
        struct Parts;
        explicit Formats(std::unique_ptr<Parts> parts);
        std::unique_ptr<Parts> parts_;
    };
    Formats formats(std::string_view locale) const;
    // Narrow stand-alone weekday names of the calendar's locale, Sunday first.
    std::array<std::string, 7> narrowWeekdays() const;

private:
    // ICU's date and time styles (DateFormat::EStyle), either of them kNone.
    std::string formatStyle(Instant at, std::string_view locale, int dateStyle, int timeStyle) const;
    struct Shared;
    explicit ZoneCalendar(std::shared_ptr<const Shared> shared);
    std::shared_ptr<const Shared> shared_;
};

}  // namespace orlen::unicode
