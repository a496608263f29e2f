/*
 * Makes the short English texts of the calendar from days, moments, zone ids and episode titles.
 * The day texts build on each other: the long form joins the weekday and the short form, and a
 * heading puts "Today" or "Tomorrow" before the long form. Times and zone names depend on a
 * ZoneCalendar, which places a moment in its zone. Titles go the other way: `realTitle` lets a
 * text through, trimmed, or drops it as a placeholder.
 */
#include "ComingSoon/ComingSoonText.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "Core/Ascii.hpp"
#include "I18n/SharedPattern.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"

namespace orlen {

namespace {

constexpr std::array<std::string_view, 12> monthNames{"Jan",  "Feb", "March", "April", "May", "June",
                                                      "July", "Aug", "Sept",  "Oct",   "Nov", "Dec"};
// Sunday comes first because the weekday number counts from 1 for Sunday; another order would
// shift every name.
constexpr std::array<std::string_view, 7> weekdayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

// The tables by their 1-based numbers; a number outside them (a key made from
// numbers that name no date) gives the number itself rather than a read past
// the table.
template <std::size_t N>
std::string tableName(const std::array<std::string_view, N>& table, std::int64_t number) {
    // For the months, 9 gives "Sept" and 13 gives "13".
    if (number < 1 || number > static_cast<std::int64_t>(N)) return std::to_string(number);
    return std::string(table[static_cast<std::size_t>(number - 1)]);
}

struct ZoneName {
    std::string_view id;
    std::string_view text;
};
// These names hold in summer and winter alike, so a zone found here needs no moment to be named.
constexpr std::array<ZoneName, 6> usZoneNames{{
    {"America/New_York", "ET"},
    {"America/Detroit", "ET"},
    {"America/Toronto", "ET"},
    {"America/Chicago", "CT"},
    {"America/Denver", "MT"},
    {"America/Los_Angeles", "PT"},
}};

}  // namespace

std::string ComingSoonText::shortText(const DayKey& day) {
    return tableName(monthNames, day.month) + " " + std::to_string(day.day);
}

std::string ComingSoonText::weekday(const DayKey& day, const unicode::ZoneCalendar& calendar) {
    return tableName(weekdayNames, day.weekday(calendar));
}

std::string ComingSoonText::weekdayShort(const DayKey& day, const unicode::ZoneCalendar& calendar) {
    // The names are plain ASCII, so three bytes are three letters: "Wed", "Thu".
    return weekday(day, calendar).substr(0, 3);
}

std::string ComingSoonText::longText(const DayKey& day, const unicode::ZoneCalendar& calendar) {
    return weekday(day, calendar) + ", " + shortText(day);
}

// Tomorrow and the long text are worked out anew on each call; the overload below takes them ready
// made, so a caller with many days can make tomorrow once.
std::string ComingSoonText::heading(const DayKey& day, const DayKey& today, const unicode::ZoneCalendar& calendar) {
    return heading(day, today, today.adding(1, calendar), longText(day, calendar));
}

std::string ComingSoonText::heading(const DayKey& day, const DayKey& today, const DayKey& tomorrow,
                                    std::string_view longText) {
    const std::string_view lead = day == today ? "Today, " : day == tomorrow ? "Tomorrow, " : "";
    std::string text;
    text.reserve(lead.size() + longText.size());
    text.append(lead).append(longText);
    return text;
}

std::string ComingSoonText::time(double instant, const unicode::ZoneCalendar& calendar) {
    return time(calendar.wall(instantOf(instant)));
}

std::string ComingSoonText::time(const unicode::WallTime& wall) {
    // "9pm", "12:05am": digit by digit, as every timed airing of a feed has one.
    const int shown = wall.hour % 12 == 0 ? 12 : wall.hour % 12;
    std::string text;
    text.reserve(8);
    // Each digit is made on its own, which relies on an hour of 0 to 23 and a minute of 0 to 59.
    // 21:00 gives "9pm" and 12:30 gives "12:30pm".
    if (shown >= 10) text.push_back(static_cast<char>('0' + shown / 10));
    text.push_back(static_cast<char>('0' + shown % 10));
    if (wall.minute != 0) {
        text.push_back(':');
        text.push_back(static_cast<char>('0' + wall.minute / 10));
        text.push_back(static_cast<char>('0' + wall.minute % 10));
    }
    text.append(wall.hour < 12 ? "am" : "pm");
    return text;
}

namespace {
// The result points into the constant table and so stays valid; null means that the zone has no
// fixed name.
const ZoneName* usZoneName(std::string_view zoneId) {
    for (const ZoneName& name : usZoneNames)
        if (name.id == zoneId) return &name;
    return nullptr;
}
}  // namespace

std::string ComingSoonText::zone(std::string_view zoneId, double instant) {
    if (const ZoneName* name = usZoneName(zoneId)) return std::string(name->text);
    // The moment matters from here on, as a zone's abbreviation can change with daylight saving
    // time. An id that makes no calendar, or has no abbreviation, is shown as it is.
    auto calendar = unicode::ZoneCalendar::make(zoneId, "en_US_POSIX");
    if (!calendar) return std::string(zoneId);
    std::string abbreviation = calendar->abbreviation(instantOf(instant));
    return abbreviation.empty() ? std::string(zoneId) : abbreviation;
}

std::string ComingSoonText::zone(const unicode::ZoneCalendar& calendar, double instant) {
    if (const ZoneName* name = usZoneName(calendar.zoneId())) return std::string(name->text);
    std::string abbreviation = calendar.abbreviation(instantOf(instant));
    return abbreviation.empty() ? calendar.zoneId() : abbreviation;
}

std::optional<std::string> ComingSoonText::realTitle(std::string_view title) {
    // ASCII, as most titles are, is UTF-8 and trims by its own blanks (the
    // white space among its characters).
    const bool asciiTitle = unicode::isASCII(title);
    // Text that is not valid UTF-8 is refused before the Unicode trimming and the pattern see it.
    if (!asciiTitle && !unicode::isValidUTF8(title)) return std::nullopt;
    std::string_view trimmed = asciiTitle ? Ascii::trim(title, Ascii::whiteSpace) : unicode::trimWhiteSpace(title);
    if (trimmed.empty()) return std::nullopt;
    // Made on the first call that gets this far and shared by the later ones.
    static const unicode::SharedPattern placeholder(R"(^(TBA|TBD|Episode \d+)$)", {.caseInsensitive = true});
    // In ASCII a placeholder has three letters, or a digit after "Episode ":
    // other ASCII titles skip the match (letters that fold to ASCII ones and
    // other scripts' digits take it).
    const bool ascii = asciiTitle || unicode::isASCII(trimmed);
    // "Episode " takes eight bytes, so index 8 is where its number would start. "Episode 12" goes
    // to the pattern and is dropped, "Episode One" is kept without a match, and "Episode 12: Home"
    // is tried but kept, since the whole title has to match.
    const bool couldBePlaceholder = !ascii || trimmed.size() == 3 ||
                                    (trimmed.size() >= 9 && trimmed[8] >= '0' && trimmed[8] <= '9');
    if (couldBePlaceholder && placeholder.matchesWhole(trimmed)) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace orlen
