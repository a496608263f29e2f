// The fixed day, time, zone and title texts, and the poster addresses.
#include <gtest/gtest.h>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "ComingSoon/ComingSoonImages.hpp"
#include "ComingSoon/ComingSoonText.hpp"
#include "MediaMetadata/TMDB.hpp"

namespace orlen {
namespace {

// The result is dereferenced unchecked, so pass only zone names that screenCalendar knows; for an
// unknown one such as "Not/AZone" it comes back empty.
unicode::ZoneCalendar zoneCalendar(const char* zone) { return *ComingSoonFeed::screenCalendar(zone); }

TEST(ComingSoonText, DayTextsComeFromTheTables) {
    // Months are not cut to one length: September becomes "Sept", while March, April, June and
    // July stay whole, so a uniform three-letter pattern would fail five of these eight rows.
    const std::vector<std::pair<DayKey, std::string>> shorts = {
        {DayKey(2026, 3, 4), "March 4"}, {DayKey(2025, 9, 30), "Sept 30"}, {DayKey(2025, 6, 1), "June 1"},
        {DayKey(2025, 1, 31), "Jan 31"}, {DayKey(2025, 4, 10), "April 10"}, {DayKey(2025, 7, 4), "July 4"},
        {DayKey(2025, 12, 25), "Dec 25"}, {DayKey(2025, 5, 5), "May 5"},
    };
    for (const auto& [key, text] : shorts) EXPECT_EQ(ComingSoonText::shortText(key), text) << key.raw;

    // These zones reach from UTC+14 to UTC-11. A key names a calendar day, not an instant, so its
    // texts must agree in all of them; a weekday taken from UTC midnight would slip to Tuesday in
    // New York.
    for (const char* zone : {"UTC", "America/New_York", "Europe/Berlin", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
        auto calendar = zoneCalendar(zone);
        DayKey today(2026, 3, 4);
        EXPECT_EQ(ComingSoonText::heading(today, today, calendar), "Today, Wednesday, March 4") << zone;
        EXPECT_EQ(ComingSoonText::heading(DayKey(2026, 3, 5), today, calendar), "Tomorrow, Thursday, March 5") << zone;
        EXPECT_EQ(ComingSoonText::heading(DayKey(2026, 3, 6), today, calendar), "Friday, March 6") << zone;
        EXPECT_EQ(ComingSoonText::heading(DayKey(2026, 3, 3), today, calendar), "Tuesday, March 3") << zone;
        // "Tomorrow" has to hold across the year's end, where year, month and day all change at
        // once.
        EXPECT_EQ(ComingSoonText::heading(DayKey(2027, 1, 1), DayKey(2026, 12, 31), calendar), "Tomorrow, Friday, Jan 1");
        EXPECT_EQ(ComingSoonText::weekday(DayKey(2026, 3, 7), calendar), "Saturday") << zone;
        EXPECT_EQ(ComingSoonText::weekdayShort(DayKey(2026, 3, 8), calendar), "Sun") << zone;
        EXPECT_EQ(ComingSoonText::longText(DayKey(2026, 3, 9), calendar), "Monday, March 9") << zone;
    }
}

TEST(ComingSoonText, AKeyOfNoMonthGivesNoReadPastTheTable) {
    // Keys made from numbers are not checked; their texts still are safe.
    EXPECT_EQ(ComingSoonText::shortText(DayKey(2026, 13, 1)), "13 1");
    // Zero and -5 probe the low end of the month table as 13 does the high end; the bare number
    // stands in for the name.
    EXPECT_EQ(ComingSoonText::shortText(DayKey(2026, 0, 1)), "0 1");
    EXPECT_EQ(ComingSoonText::shortText(DayKey(2026, -5, 1)), "-5 1");
    EXPECT_FALSE(ComingSoonText::longText(DayKey(2026, 13, 40), zoneCalendar("UTC")).empty());
}

TEST(ComingSoonText, ClockTimesUseTwelveHours) {
    auto utc = zoneCalendar("UTC");
    const double midnight = 1772582400;  // 2026-03-04 00:00 UTC
    // Offsets are seconds after midnight. Seconds are dropped, not rounded: 59 still reads "12am"
    // and 60 gives "12:01am". Whole hours omit the minutes, other times pad them to two digits, so
    // 19 * 3600 + 5 * 60 gives "7:05pm". Hours 0 and 12 both read as 12.
    const std::vector<std::pair<double, std::string>> times = {
        {0, "12am"}, {59, "12am"}, {60, "12:01am"}, {9 * 3600, "9am"}, {12 * 3600, "12pm"},
        {12 * 3600 + 5 * 60, "12:05pm"}, {19 * 3600, "7pm"}, {19 * 3600 + 5 * 60, "7:05pm"},
        {19 * 3600 + 30 * 60, "7:30pm"}, {23 * 3600 + 59 * 60, "11:59pm"},
    };
    for (const auto& [offset, text] : times) EXPECT_EQ(ComingSoonText::time(midnight + offset, utc), text) << offset;
    // The calendar's zone reads the clock: 19:00 UTC is 2pm in New York in March.
    EXPECT_EQ(ComingSoonText::time(midnight + 19 * 3600, zoneCalendar("America/New_York")), "2pm");
    // Kiritimati is 14 hours ahead: 19 + 14 = 33, which is 9 in the morning of the next day.
    EXPECT_EQ(ComingSoonText::time(midnight + 19 * 3600, zoneCalendar("Pacific/Kiritimati")), "9am");
}

TEST(ComingSoonText, ZoneNames) {
    // One instant falls in standard time and one in daylight time, so the six American zones must
    // keep their two letters in both seasons.
    const double winter = 1767225600, summer = 1782864000;  // 2026-01-01, 2026-07-01
    for (double at : {winter, summer}) {
        EXPECT_EQ(ComingSoonText::zone("America/Toronto", at), "ET");
        EXPECT_EQ(ComingSoonText::zone("America/New_York", at), "ET");
        EXPECT_EQ(ComingSoonText::zone("America/Detroit", at), "ET");
        EXPECT_EQ(ComingSoonText::zone("America/Chicago", at), "CT");
        EXPECT_EQ(ComingSoonText::zone("America/Denver", at), "MT");
        EXPECT_EQ(ComingSoonText::zone("America/Los_Angeles", at), "PT");
        // Other zones: ICU's abbreviation at that instant.
        auto london = *unicode::ZoneCalendar::make("Europe/London");
        EXPECT_EQ(ComingSoonText::zone("Europe/London", at), london.abbreviation(instantOf(at)));
    }
    // Outside the table the instant matters: London switches to summer time, so a text remembered
    // by zone name alone would fail here.
    EXPECT_NE(ComingSoonText::zone("Europe/London", winter), ComingSoonText::zone("Europe/London", summer));
    EXPECT_NE(ComingSoonText::zone("america/toronto", winter), "ET");  // the table compares exactly
    // Phoenix stays on standard time all year and is not folded into Denver's "MT".
    EXPECT_NE(ComingSoonText::zone("America/Phoenix", winter), "MT");
    EXPECT_EQ(ComingSoonText::zone("Not/AZone", winter), "Not/AZone");
}

TEST(ComingSoonText, RealTitles) {
    // Blanks are trimmed first, then the whole remaining text is held against the placeholders,
    // ignoring case. Anything extra makes a title real, even a second space before the number. No
    // value means a placeholder, a blank text or, as in the last row, bytes that are not valid
    // UTF-8.
    const std::vector<std::pair<std::string, std::optional<std::string>>> titles = {
        {"  tba \n", std::nullopt},
        {"TBD", std::nullopt},
        {"Episode 12", std::nullopt},
        {"episode 3", std::nullopt},
        {"\tEPISODE 100\u2028", std::nullopt},
        {"", std::nullopt},
        {" \n ", std::nullopt},
        {"Episode 12: Return", "Episode 12: Return"},
        {"TBA Part 2", "TBA Part 2"},
        {"Episode  12", "Episode  12"},
        {"Episode", "Episode"},
        {"  The Long Night ", "The Long Night"},
        // Beyond ASCII: a long s folds to "s", and \d takes any script's digits.
        {"Epi\u017Fode 12", std::nullopt},
        {"Episode \u0661\u0662", std::nullopt},
        {"Episode called 12", "Episode called 12"},
        // Every ASCII blank trims; white space beyond ASCII around an ASCII title too.
        {"\v\f\r The Night\t\r", "The Night"},
        {"\u00A0Episode 4\u3000", std::nullopt},
        {"\u3000Pilot\u00A0", "Pilot"},
        {"\xFFPilot", std::nullopt},
    };
    for (const auto& [text, expected] : titles) EXPECT_EQ(ComingSoonText::realTitle(text), expected) << text;
}

TEST(ComingSoonImages, PosterAddresses) {
    auto server = *ServiceBase::parse(TMDB::defaultImageBase);
    EXPECT_EQ(ComingSoonImages::tmdb("/x.jpg", 185, server), "https://image.tmdb.org/t/p/w185/x.jpg");
    EXPECT_EQ(ComingSoonImages::tmdb("/x.jpg", 500, *ServiceBase::parse("http://127.0.0.1:8123")),
              "http://127.0.0.1:8123/t/p/w500/x.jpg");
    EXPECT_FALSE(ComingSoonImages::tmdb(std::nullopt, 185, server));
    // A path needs its leading slash, since the address is joined by plain appending after the
    // width; a missing, empty or space-holding path gives no address either.
    EXPECT_FALSE(ComingSoonImages::tmdb("x.jpg", 185, server));
    EXPECT_FALSE(ComingSoonImages::tmdb("", 185, server));
    EXPECT_FALSE(ComingSoonImages::tmdb("/x y.jpg", 185, server));
}

}  // namespace
}  // namespace orlen
