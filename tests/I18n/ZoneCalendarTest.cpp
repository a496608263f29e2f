// A Gregorian calendar bound to a named zone: wall readings, strict and lenient
// local times, day and month steps, names. Every case names its zone.
#include <gtest/gtest.h>

#include "I18n/ZoneCalendar.hpp"

#include <thread>
#include <vector>

using namespace orlen::unicode;
using namespace std::chrono;

TEST(ZoneCalendar, StrictAndLenientLocalTimes) {
    auto la = *ZoneCalendar::make("America/Los_Angeles");
    // 2:30 on the spring day does not exist: strict gives nothing, lenient
    // moves it forward by the gap.
    EXPECT_FALSE(la.exact(2025, 3, 9, 2, 30, 0, RepeatedTime::first));
    auto moved = la.lenient(2025, 3, 9, 2, 30, 0);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, sys_days{2025y / March / 9} + 10h + 30min);  // 3:30 PDT
    // 1:30 on the fall day twice, an hour apart.
    auto first = la.exact(2025, 11, 2, 1, 30, 0, RepeatedTime::first);
    auto last = la.exact(2025, 11, 2, 1, 30, 0, RepeatedTime::last);
    ASSERT_TRUE(first && last);
    EXPECT_EQ(*last - *first, 1h);
    EXPECT_EQ(la.abbreviation(*first), "PDT");
    EXPECT_EQ(la.abbreviation(*last), "PST");
    EXPECT_EQ(la.offsetSeconds(*last), -8 * 3600);
    // Lenient fields roll over as a calendar's do.
    EXPECT_EQ(la.lenient(2025, 13, 1, 0, 0, 0), la.exact(2026, 1, 1, 0, 0, 0, RepeatedTime::first));
    EXPECT_FALSE(la.exact(2025, 2, 29, 0, 0, 0, RepeatedTime::first));
}

TEST(ZoneCalendar, WallReadingsDaysAndMonths) {
    auto tokyo = *ZoneCalendar::make("Asia/Tokyo");
    Instant at = sys_days{2025y / March / 4} + 23h + 30min + 15s + 500ms;
    WallTime w = tokyo.wall(at);
    EXPECT_EQ((std::array{w.year, w.month, w.day, w.hour, w.minute, w.second}),
              (std::array{2025, 3, 5, 8, 30, 15}));
    EXPECT_EQ(w.nanosecond, 500'000'000);
    EXPECT_EQ(w.weekday, 4);  // Wednesday
    EXPECT_EQ(tokyo.startOfDay(at), sys_days{2025y / March / 4} + 15h);
    // A month step keeps the time and clamps the day to the shorter month.
    auto jan31 = *tokyo.exact(2025, 1, 31, 9, 0, 0, RepeatedTime::first);
    EXPECT_EQ(tokyo.addMonths(jan31, 1), tokyo.exact(2025, 2, 28, 9, 0, 0, RepeatedTime::first));
    EXPECT_EQ(tokyo.addDays(jan31, 1), tokyo.exact(2025, 2, 1, 9, 0, 0, RepeatedTime::first));
    EXPECT_EQ(tokyo.daysInMonth(*tokyo.exact(2024, 2, 10, 0, 0, 0, RepeatedTime::first)), 29);
    // Santiago skips its midnight on 2025-09-07: the day starts at 1:00.
    auto santiago = *ZoneCalendar::make("America/Santiago");
    auto noon = *santiago.exact(2025, 9, 7, 12, 0, 0, RepeatedTime::first);
    EXPECT_EQ(santiago.wall(santiago.startOfDay(noon)).hour, 1);
    EXPECT_TRUE(santiago.sameDay(santiago.startOfDay(noon), noon));
}

TEST(ZoneCalendar, NamesInUSEnglishLettersInTheCalendarsLocale) {
    auto berlin = *ZoneCalendar::make("Europe/Berlin", "de_DE");
    Instant at = sys_days{2025y / March / 4} + 12h;
    EXPECT_EQ(berlin.formatSkeleton(at, "MMMdyyyy", "en_US"), "Mar 4, 2025");
    EXPECT_EQ(berlin.formatFullDate(at, "en_US"), "Tuesday, March 4, 2025");
    EXPECT_EQ(berlin.narrowWeekdays()[1], "M");
    EXPECT_EQ(berlin.narrowWeekdays()[3], "M");  // Mittwoch
    EXPECT_EQ(berlin.firstWeekday(), 2);
    EXPECT_FALSE(ZoneCalendar::make("Nowhere/Else"));
}

TEST(ZoneCalendar, ShortTimesAndTheLocaleOfAPosixName) {
    auto berlin = *ZoneCalendar::make("Europe/Berlin");
    Instant at = sys_days{2025y / March / 4} + 20h + 41min;  // 21:41 in Berlin
    EXPECT_EQ(berlin.formatShortTime(at, "en_US"), "9:41\u202FPM");
    EXPECT_EQ(berlin.formatShortTime(at, "de_DE"), "21:41");
    // Medium date and short time, joined as the locale joins them.
    EXPECT_EQ(berlin.formatMediumDateShortTime(at, "en_US"), "Mar 4, 2025, 9:41\u202FPM");
    EXPECT_EQ(berlin.formatMediumDateShortTime(at, "de_DE"), "04.03.2025, 21:41");
    auto formats = berlin.formats("en_US");
    EXPECT_EQ(formats.fullDate(at), "Tuesday, March 4, 2025");
    EXPECT_EQ(formats.shortTime(at), "9:41\u202FPM");
    struct Case {
        const char* posix;
        const char* icu;
    } cases[] = {{"en_US.UTF-8", "en_US"}, {"de_DE@euro", "de_DE"}, {"fr_CA", "fr_CA"},
                 {"C", "en_US_POSIX"}, {"POSIX", "en_US_POSIX"}, {"", "en_US_POSIX"}, {"C.UTF-8", "en_US_POSIX"}};
    for (const auto& c : cases) EXPECT_EQ(ZoneCalendar::icuLocale(c.posix), c.icu) << c.posix;
}

TEST(ZoneCalendar, TheLocalesFirstWeekdayIsReadOnFirstNeedWithTheSameAnswers) {
    // Tuesday 4 March 2025, noon UTC: its local weekday number ("e") counts
    // from the calendar's first weekday.
    const Instant tuesday = sys_days{2025y / March / 4} + 12h;
    struct Case {
        const char* zone;
        const char* locale;
        std::optional<int> named;
        int firstWeekday;
        const char* localWeekday;
    };
    const Case cases[] = {
        {"America/New_York", "en_US", std::nullopt, 1, "3"},
        {"America/New_York", "en_US_POSIX", std::nullopt, 1, "3"},
        {"Europe/Berlin", "de_DE", std::nullopt, 2, "2"},
        {"Europe/London", "en_GB", std::nullopt, 2, "2"},
        {"Africa/Cairo", "ar_EG", std::nullopt, 7, "4"},
        {"Europe/Berlin", "de_DE", 7, 7, "4"},
        {"America/New_York", "en_US", 2, 2, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.locale + (c.named ? " named " + std::to_string(*c.named) : ""));
        auto calendar = *ZoneCalendar::make(c.zone, c.locale, c.named);
        // Placing days and times needs no week.
        calendar.wall(tuesday);
        calendar.addDays(calendar.startOfDay(tuesday), 3);
        calendar.exact(2025, 3, 4, 9, 0, 0, RepeatedTime::first);
        calendar.offsetSeconds(tuesday);
        EXPECT_EQ(calendar.firstWeekdayRead(), c.named.has_value()) << "before anything needed the week";
        // A copy shares what its original reads.
        const ZoneCalendar copy = calendar;
        EXPECT_EQ(calendar.firstWeekday(), c.firstWeekday);
        EXPECT_TRUE(copy.firstWeekdayRead());
        EXPECT_EQ(copy.firstWeekday(), c.firstWeekday);
        EXPECT_EQ(calendar.formatPattern(tuesday, "e", "en_US"), c.localWeekday);
    }
    // A format is the first need: it reads the week itself.
    auto berlin = *ZoneCalendar::make("Europe/Berlin", "de_DE");
    EXPECT_EQ(berlin.formatPattern(tuesday, "e", "en_US"), "2");
    EXPECT_TRUE(berlin.firstWeekdayRead());
    // First needed on several threads at once: one reading, the same answer.
    auto cairo = *ZoneCalendar::make("Africa/Cairo", "ar_EG");
    std::vector<int> seen(8, 0);
    std::vector<std::thread> threads;
    for (auto& answer : seen) threads.emplace_back([&cairo, &answer] { answer = cairo.firstWeekday(); });
    for (auto& thread : threads) thread.join();
    for (int answer : seen) EXPECT_EQ(answer, 7);
    EXPECT_FALSE(ZoneCalendar::make("Europe/Berlin", "de_DE", 0)) << "a first weekday out of range";
    EXPECT_FALSE(ZoneCalendar::make("Europe/Berlin", "de_DE", 8)) << "a first weekday out of range";
}
