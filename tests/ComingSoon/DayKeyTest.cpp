// Day keys: the strict text parser, keys of instants in several zones, day
// steps across year ends and daylight-saving changes, the JSON form, and the
// New York arrival day.
#include <gtest/gtest.h>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "ComingSoon/DayKey.hpp"
#include "MediaMetadata/ReplyDecoding.hpp"

namespace orlen {

void PrintTo(const DayKey& key, std::ostream* out) {
    *out << key.raw << " (" << key.year << ", " << key.month << ", " << key.day << ")";
}

namespace {

const std::vector<std::string> testZones = {"UTC", "America/New_York", "Europe/Berlin", "Pacific/Kiritimati",
                                            "Pacific/Pago_Pago"};

unicode::ZoneCalendar screen(const std::string& zone) {
    auto calendar = ComingSoonFeed::screenCalendar(zone);
    EXPECT_TRUE(calendar) << zone;
    return *calendar;
}

TEST(DayKey, TheParserTakesOnlyCanonicalTextsOfRealDays) {
    auto key = DayKey::parse("2025-01-05");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->raw, "2025-01-05");
    EXPECT_EQ(std::tuple(key->year, key->month, key->day), std::tuple(2025, 1, 5));
    EXPECT_EQ(*key, DayKey(2025, 1, 5));

    // The day number is read without the key, and takes what the parser
    // takes: the key's number, and the key again from it; 0 for the rest.
    for (const char* good : {"2024-02-29", "2000-02-29", "0001-01-01", "9999-12-31", "2025-04-30"}) {
        auto parsed = DayKey::parse(good);
        ASSERT_TRUE(parsed) << good;
        EXPECT_EQ(DayKey::numberOf(good), parsed->number()) << good;
        EXPECT_EQ(DayKey::ofNumber(DayKey::numberOf(good)), *parsed) << good;
    }
    EXPECT_EQ(DayKey::numberOf("2025-01-05"), 20250105);
    for (const char* bad : {"2025-1-5", "2025/01/05", "2025-02-29", "1900-02-29", "2025-04-31", "2025-13-01",
                            "2025-00-10", "2025-01-00", "2025-01-32", "2025--1-05", "+202-01-05", "-202-01-05",
                            "0000-01-01", "2025-01-05 ", " 2025-01-5", "2025-01-0x", "20250-1-05", "", "2025-01-05T",
                            "2025-0:-05", "2025-01-\xd9\xa1"}) {
        EXPECT_FALSE(DayKey::parse(bad)) << bad;
        EXPECT_EQ(DayKey::numberOf(bad), 0) << bad;
    }
    // Any byte that is no digit where a digit is due.
    for (std::size_t at : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        for (char c : {'/', ':', 'a', ' ', '\0', '\xb0'}) {
            std::string text = "2024-11-28";
            text[at] = c;
            EXPECT_EQ(DayKey::numberOf(text), 0) << at << " " << int(c);
        }
}

TEST(DayKey, NumbersArePaddedAndOrderFollowsTheText) {
    EXPECT_EQ(DayKey(7, 3, 4).raw, "0007-03-04");
    EXPECT_EQ(DayKey(2026, 12, 31).raw, "2026-12-31");
    EXPECT_LT(DayKey(2025, 12, 31), DayKey(2026, 1, 1));
    EXPECT_LT(DayKey(2026, 1, 9), DayKey(2026, 1, 10));
    // Equal texts neither precede nor follow, yet equality takes every field.
    DayKey odd = DayKey(2026, 1, 1);
    odd.day = 2;
    EXPECT_FALSE(odd < DayKey(2026, 1, 1));
    EXPECT_FALSE(DayKey(2026, 1, 1) < odd);
    EXPECT_NE(odd, DayKey(2026, 1, 1));
    EXPECT_NE(std::hash<DayKey>{}(DayKey(2026, 1, 1)), std::hash<DayKey>{}(DayKey(2026, 1, 2)));
}

TEST(DayKey, OneInstantFallsOnDifferentDaysInDifferentZones) {
    const double at = 1772618400;  // 2026-03-04 10:00 UTC
    EXPECT_EQ(DayKey::of(at, screen("UTC")).raw, "2026-03-04");
    EXPECT_EQ(DayKey::of(at, screen("Pacific/Kiritimati")).raw, "2026-03-05");  // UTC+14
    EXPECT_EQ(DayKey::of(at, screen("Pacific/Pago_Pago")).raw, "2026-03-03");   // UTC-11
    EXPECT_EQ(DayKey::of(at, screen("America/New_York")).raw, "2026-03-04");
    // 23:00 UTC is Berlin's midnight.
    EXPECT_EQ(DayKey::of(at - 11 * 3600, screen("Europe/Berlin")).raw, "2026-03-04");
    EXPECT_EQ(DayKey::of(at - 11 * 3600 - 1, screen("Europe/Berlin")).raw, "2026-03-03");
}

TEST(DayKey, StepsGoDayByDayInEveryZone) {
    for (const auto& zone : testZones) {
        auto calendar = screen(zone);
        // Across the year's end, both ways.
        EXPECT_EQ(DayKey(2025, 12, 31).adding(1, calendar), DayKey(2026, 1, 1)) << zone;
        EXPECT_EQ(DayKey(2025, 3, 1).adding(-1, calendar), DayKey(2025, 2, 28)) << zone;
        EXPECT_EQ(DayKey(2024, 2, 28).adding(1, calendar), DayKey(2024, 2, 29)) << zone;
        // Every day of 2026 one step after the other, through New York's and
        // Berlin's changes (2026-03-08, 2026-03-29, 2026-10-25, 2026-11-01),
        // matches the parser's days and keeps its noon inside the day.
        DayKey day(2025, 12, 31);
        int weekday = day.weekday(calendar);
        for (int i = 0; i < 365; ++i) {
            DayKey next = day.adding(1, calendar);
            ASSERT_LT(day, next) << zone << " " << day.raw;
            ASSERT_TRUE(DayKey::parse(next.raw)) << zone << " " << next.raw;
            ASSERT_EQ(DayKey::of(next.noon(calendar), calendar), next) << zone;
            ASSERT_EQ(next.adding(-1, calendar), day) << zone;
            weekday = weekday % 7 + 1;
            ASSERT_EQ(next.weekday(calendar), weekday) << zone << " " << next.raw;
            day = next;
        }
        EXPECT_EQ(day, DayKey(2026, 12, 31)) << zone;
        EXPECT_EQ(DayKey(2026, 3, 1).adding(31, calendar), DayKey(2026, 4, 1)) << zone;
    }
}

TEST(DayKey, DaylightSavingDaysStepFromNoon) {
    auto newYork = screen("America/New_York");
    EXPECT_EQ(DayKey(2026, 3, 8).adding(1, newYork), DayKey(2026, 3, 9));
    EXPECT_EQ(DayKey(2026, 3, 8).adding(-1, newYork), DayKey(2026, 3, 7));
    EXPECT_EQ(DayKey(2026, 3, 8).noon(newYork), 1772985600);  // 16:00 UTC, after the change
    auto berlin = screen("Europe/Berlin");
    EXPECT_EQ(DayKey(2026, 10, 25).adding(1, berlin), DayKey(2026, 10, 26));
    EXPECT_EQ(DayKey(2026, 10, 25).adding(-1, berlin), DayKey(2026, 10, 24));
    EXPECT_EQ(DayKey(2026, 10, 25).noon(berlin), 1792926000);  // 11:00 UTC, after the change
    EXPECT_EQ(DayKey(2026, 3, 4).weekday(berlin), 4);        // a Wednesday
}

TEST(DayKey, TheScreenCalendarStartsWeeksOnSunday) {
    auto calendar = screen("Europe/Berlin");  // a zone whose own weeks start on Monday
    EXPECT_EQ(calendar.firstWeekday(), 1);
    EXPECT_EQ(calendar.localeId(), "en_US_POSIX");
    EXPECT_EQ(calendar.zoneId(), "Europe/Berlin");
    EXPECT_FALSE(ComingSoonFeed::screenCalendar("Not/AZone"));
    EXPECT_EQ(ComingSoonFeed::windowDays, 31);
}

TEST(DayKey, JsonFormIsCheckedLikeTheText) {
    DayKey key(2026, 3, 4);
    json::Value form = key.toJSON();
    EXPECT_EQ(json::canonical(form), R"({"day":4,"month":3,"raw":"2026-03-04","year":2026})");
    EXPECT_EQ(DayKey::fromJSON(form), key);

    const std::vector<std::string> bad = {
        R"({"day":1,"month":13,"raw":"2026-13-01","year":2026})",
        R"({"day":1,"month":0,"raw":"2026-00-01","year":2026})",
        R"({"day":5,"month":3,"raw":"2026-03-04","year":2026})",
        R"({"day":4,"month":3,"raw":"2026-3-4","year":2026})",
        R"({"day":30,"month":2,"raw":"2026-02-30","year":2026})",
        R"({"day":4,"month":3,"raw":"2026-03-04"})",
        R"({"day":4.0,"month":3,"raw":"2026-03-04","year":2026})",
        R"({"day":4,"month":3,"raw":null,"year":2026})",
        R"([])",
    };
    for (const auto& text : bad) EXPECT_THROW(DayKey::fromJSON(*json::parse(text)), reply::DecodeError) << text;
}

TEST(DayKey, ArrivalsFallOnTheNewYorkDay) {
    const double saturday2am = 1772848800;  // 2026-03-07 02:00 UTC, a Saturday
    EXPECT_EQ(arrivalDay(saturday2am), DayKey(2026, 3, 6));  // Friday 21:00 in New York
    ArrivalDays days;
    EXPECT_EQ(days.of(saturday2am + 3 * 3600 - 1), DayKey(2026, 3, 6));  // 23:59:59 EST
    EXPECT_EQ(days.of(saturday2am + 3 * 3600), DayKey(2026, 3, 7));      // midnight EST
    // After the spring change midnight is 04:00 UTC.
    EXPECT_EQ(days.of(1773374400 - 1), DayKey(2026, 3, 12));  // 2026-03-13 03:59:59 UTC
    EXPECT_EQ(days.of(1773374400), DayKey(2026, 3, 13));
    // The screen's own zone plays no part.
    EXPECT_EQ(DayKey::of(saturday2am, screen("Europe/Berlin")), DayKey(2026, 3, 7));
}

}  // namespace
}  // namespace orlen
