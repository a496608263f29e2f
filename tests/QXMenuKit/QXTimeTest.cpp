// Time-of-day arithmetic, in named zones only (the host's zone is never read).
#include <gtest/gtest.h>

#include "CalendarInstants.hpp"
#include "QXMenuKit/QXTime.hpp"

using namespace qx;
using namespace std::chrono;
using orlen::unicode::RepeatedTime;

namespace {

QXCalendar zone(const char* id) {
    auto c = QXCalendar::make(id, "en_US");
    EXPECT_TRUE(c) << id;
    return *c;
}

using qx::test::at;

std::vector<std::string> labels(const std::vector<QXTime::Slot>& s) {
    std::vector<std::string> out;
    for (const auto& x : s) out.push_back(x.label);
    return out;
}

}  // namespace

TEST(QXTimeParse, AcceptsTheUsualSpellings) {
    const std::pair<const char*, int> cases[] = {
        {"9", 540},       {"9a", 540},     {"9am", 540},        {"9 AM", 540},     {"9 a.m.", 540},
        {"9:30pm", 1290}, {"9:30 P.M.", 1290}, {"9.30pm", 1290}, {"930", 570},     {"0930", 570},
        {"1230am", 30},   {"12am", 0},     {"12pm", 720},       {"12p", 720},      {"0", 0},
        {"00:00", 0},     {"23:59", 1439}, {"7:5", 425},        {"Noon", 720},     {"MIDNIGHT", 0},
        {"\t9:30\u00A0pm\n", 1290},        {"9\u2009am", 540},
    };
    for (auto [text, minutes] : cases) EXPECT_EQ(QXTime::parse(text), minutes) << text;
}

TEST(QXTimeParse, RefusesWhatIsNotATime) {
    const char* refused[] = {"",    "   ", "24:00", "13pm",  "0am",     "9:60", "7:",  ":30",
                             "12 noon", "am", "p",   "12345", "9:30:15", "+9",   "banana",
                             "\u0669:\u0663\u0660",  // Arabic-Indic 9:30
                             "\uFF19am"};            // full-width 9
    for (const char* text : refused) EXPECT_EQ(QXTime::parse(text), std::nullopt) << text;
}

TEST(QXTimeFormat, TwelveHourLabelsWithoutSpaces) {
    const std::pair<int, const char*> cases[] = {{0, "12am"},     {30, "12:30am"},  {540, "9am"},   {570, "9:30am"},
                                                 {720, "12pm"},   {1290, "9:30pm"}, {1439, "11:59pm"}, {1440, "12am"},
                                                 {65, "1:05am"}};
    for (auto [minutes, text] : cases) EXPECT_EQ(QXTime::format(minutes), text) << minutes;
}

TEST(QXTimeFormat, DatesAreUSEnglishInTheCalendarsZone) {
    auto tokyo = zone("Asia/Tokyo");
    // 2025-03-04 23:30 UTC is already March 5 in Tokyo.
    QXInstant i = sys_days{2025y / March / 4} + 23h + 30min;
    EXPECT_EQ(QXTime::formatDate(i, tokyo, "en_US"), "Mar 5, 2025");
    EXPECT_EQ(QXTime::describe(i + 15s, tokyo), "Mar 5, 2025 8:30am");
    EXPECT_EQ(QXTime::formatDate(i, zone("UTC"), "en_US"), "Mar 4, 2025");
}

TEST(QXTimeCombine, FollowsDaylightSavingChanges) {
    auto la = zone("America/Los_Angeles");
    QXInstant spring = at(la, 2025, 3, 9, 12);
    EXPECT_EQ(QXTime::combine(spring, 150, la, false), std::nullopt);
    EXPECT_EQ(QXTime::combine(spring, 120, la, true), std::nullopt);
    EXPECT_EQ(QXTime::combine(spring, 180, la, false), at(la, 2025, 3, 9, 3));
    EXPECT_EQ(QXTime::combine(spring, 0, la, false), at(la, 2025, 3, 9));

    QXInstant fall = at(la, 2025, 11, 2, 18);
    auto first = QXTime::combine(fall, 90, la, false);
    auto later = QXTime::combine(fall, 90, la, true);
    ASSERT_TRUE(first && later);
    EXPECT_EQ(*later - *first, 1h);
    EXPECT_EQ(*first, sys_days{2025y / November / 2} + 8h + 30min);  // 1:30 PDT
    EXPECT_EQ(QXTime::combine(fall, 1440, la, false), std::nullopt);
    EXPECT_EQ(QXTime::combine(fall, -1, la, false), std::nullopt);
}

TEST(QXTimeKeepTime, CarriesTheTimeOfDay) {
    auto la = zone("America/Los_Angeles");
    QXInstant source = at(la, 2025, 3, 4, 9, 30, 15) + 500ms;
    QXInstant target = at(la, 2025, 6, 20, 17);
    EXPECT_EQ(QXTime::keepTime(source, target, la), at(la, 2025, 6, 20, 9, 30, 15) + 500ms);
    EXPECT_EQ(QXTime::keepTime(source, source + 1h, la), source);  // same day: unchanged
    EXPECT_EQ(QXTime::keepTime(std::nullopt, target, la), at(la, 2025, 6, 20));
    // 2:30 does not exist on the spring-forward day: the lenient reading
    // still lands on that day.
    QXInstant moved = QXTime::keepTime(at(la, 2025, 3, 8, 2, 30), at(la, 2025, 3, 9, 12), la);
    EXPECT_TRUE(la.sameDay(moved, at(la, 2025, 3, 9, 12)));
    EXPECT_EQ(la.wall(moved).hour, 3);
}

TEST(QXTimeSlots, OrdinaryAndSpringForwardDays) {
    auto la = zone("America/Los_Angeles");
    EXPECT_EQ(QXTime::slots(at(la, 2025, 3, 4), la, 30, 0, 1439).size(), 48u);
    auto spring = QXTime::slots(at(la, 2025, 3, 9, 8), la, 30, 0, 1439);
    EXPECT_EQ(spring.size(), 46u);
    auto names = labels(spring);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.begin() + 5),
              (std::vector<std::string>{"1am", "1:30am", "3am"}));
}

TEST(QXTimeSlots, FallBackDayListsRepeatedTimesTwiceInRealTimeOrder) {
    auto la = zone("America/Los_Angeles");
    QXInstant day = at(la, 2025, 11, 2, 15);
    auto s = QXTime::slots(day, la, 30, 0, 1439);
    ASSERT_EQ(s.size(), 50u);
    auto names = labels(s);
    EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.begin() + 7),
              (std::vector<std::string>{"12:30am", "1am PDT", "1:30am PDT", "1am PST", "1:30am PST", "2am"}));
    EXPECT_TRUE(std::is_sorted(s.begin(), s.end(), [](auto& a, auto& b) { return a.date < b.date; }));
    EXPECT_EQ(s[3].minutes, 90);

    // A range that keeps only the later 1:30 leaves it unmarked.
    QXInstantRange range{s[5].date, s[6].date};
    auto kept = QXTime::slots(day, la, 30, 0, 1439, range);
    EXPECT_EQ(labels(kept), (std::vector<std::string>{"1:30am", "2am"}));
}

TEST(QXTimeSlots, SkippedMidnightStartsAtTheFirstInstant) {
    // Santiago moves its clocks from 24:00 to 01:00 on 2025-09-07.
    auto santiago = zone("America/Santiago");
    QXInstant noon = at(santiago, 2025, 9, 7, 12);
    EXPECT_EQ(santiago.wall(santiago.startOfDay(noon)).hour, 1);
    auto s = QXTime::slots(noon, santiago, 30, 0, 1439);
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.front().label, "1am");
    EXPECT_EQ(s.size(), 46u);
    QXInstant kept = QXTime::keepTime(at(santiago, 2025, 9, 1, 0, 30), noon, santiago);
    EXPECT_TRUE(santiago.sameDay(kept, noon));
}

TEST(QXTimeSlots, BoundsStepAndRange) {
    auto utc = zone("UTC");
    QXInstant day = at(utc, 2025, 3, 4);
    EXPECT_EQ(QXTime::slots(day, utc, 30, -45, 1439).front().label, "12am");
    EXPECT_EQ(QXTime::slots(day, utc, 30, 10, 1439).front().label, "12:30am");
    EXPECT_EQ(QXTime::slots(day, utc, 30, 0, 2000).back().label, "11:30pm");
    EXPECT_EQ(QXTime::slots(day, utc, 7, 0, 1439).back().minutes, 1435);
    EXPECT_TRUE(QXTime::slots(day, utc, 0, 0, 1439).empty());
    EXPECT_TRUE(QXTime::slots(day, utc, -30, 0, 1439).empty());
    auto morning = QXTime::slots(day, utc, 30, 0, 1439, QXInstantRange{day, day + 9h + 15min});
    EXPECT_EQ(morning.back().label, "9am");
    EXPECT_EQ(QXTime::slots(day, utc, 1, 0, 1439).size(), 1440u);
}

TEST(QXCalendarValue, RefusesUnknownZonesAndTakesTheLocalesFirstWeekday) {
    EXPECT_FALSE(QXCalendar::make("Mars/Olympus"));
    EXPECT_FALSE(QXCalendar::make(""));
    EXPECT_FALSE(QXCalendar::make("UTC", "en_US", 8));
    EXPECT_EQ(QXCalendar::make("UTC", "en_US")->firstWeekday(), 1);
    EXPECT_EQ(QXCalendar::make("Europe/London", "en_GB")->firstWeekday(), 2);
    EXPECT_EQ(QXCalendar::make("Europe/Berlin", "de_DE")->firstWeekday(), 2);
    EXPECT_EQ(QXCalendar::make("UTC", "en_US", 2)->firstWeekday(), 2);
}
