#pragma once
// The fixed English texts of the Coming Soon calendar: days, dates, clock
// times, time zones and episode titles. They follow no language setting and
// use no date formatter: month and weekday names come from fixed tables.
#include <optional>
#include <string>
#include <string_view>

#include "ComingSoon/DayKey.hpp"
#include "I18n/ZoneCalendar.hpp"

namespace orlen {

struct ComingSoonText {
    // "March 4", "Sept 30", "June 1": the month's name and the day, no year.
    static std::string shortText(const DayKey& day);
    // "Wednesday", of the day's weekday in `calendar`.
    static std::string weekday(const DayKey& day, const unicode::ZoneCalendar& calendar);
    // "Wed".
    static std::string weekdayShort(const DayKey& day, const unicode::ZoneCalendar& calendar);
    // "Wednesday, March 4".
    static std::string longText(const DayKey& day, const unicode::ZoneCalendar& calendar);
    // "Today, Wednesday, March 4", "Tomorrow, Thursday, March 5", else the
    // long text.
    static std::string heading(const DayKey& day, const DayKey& today, const unicode::ZoneCalendar& calendar);
    // The same with the day after today and the day's long text already
    // worked out (a feed heads every day of its window).
    static std::string heading(const DayKey& day, const DayKey& today, const DayKey& tomorrow, std::string_view longText);
    // "12am", "9am", "12:05pm", "7:30pm": the 12-hour clock in the
    // calendar's zone.
    static std::string time(double instant, const unicode::ZoneCalendar& calendar);
    // The same of a wall time already read.
    static std::string time(const unicode::WallTime& wall);
    // "ET", "CT", "MT", "PT" for the six US zones named so; any other zone
    // its abbreviation at `instant`, else its id.
    static std::string zone(std::string_view zoneId, double instant);
    // The same for the calendar's own zone, without opening it again.
    static std::string zone(const unicode::ZoneCalendar& calendar, double instant);
    // The title trimmed of white space; none when blank or only a
    // placeholder ("TBA", "TBD", "Episode 12", in any letter case).
    static std::optional<std::string> realTitle(std::string_view title);
};

}  // namespace orlen
