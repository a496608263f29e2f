// The rules behind the time list, the month calendar and the date field, in
// named zones and locales.
#include <gtest/gtest.h>

#include "CalendarInstants.hpp"
#include "QXMenuKit/QXCalendarModel.hpp"
#include "QXMenuKit/QXDateRules.hpp"
#include "QXMenuKit/QXTimeEntry.hpp"

using namespace qx;
using namespace std::chrono;

namespace {

// The result of make is dereferenced unchecked, so the zone and locale passed here must be names
// it accepts. With first left empty the week's start comes from the locale: Sunday for en_US,
// Monday for en_GB and de_DE.
QXCalendar cal(const char* zone, const char* locale = "en_US", std::optional<int> first = std::nullopt) {
    return *QXCalendar::make(zone, locale, first);
}

using qx::test::at;

std::string refusal(const QXTimeEntry::Verdict& v) {
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "(accepted)";
}

}  // namespace

TEST(QXTimeEntry, TypedTimesAndTheirRefusals) {
    auto la = cal("America/Los_Angeles");
    // The window's bounds are minutes from midnight, and 1439 is 23:59, so the whole day is open.
    // The day field may hold any moment of its day; the 8 o'clock here has no effect on the
    // results.
    QXTimeListInput in{std::nullopt, at(la, 2025, 3, 4, 8), la, 30, 0, 1439, std::nullopt};
    EXPECT_EQ(refusal(QXTimeEntry::commitTyped("banana", in)), "Try a time like 9:30pm");
    // Capitals, the dots and the space before the suffix are all tolerated, and the result lands
    // on the input's day.
    auto evening = QXTimeEntry::commitTyped("9:30 P.M.", in);
    ASSERT_TRUE(std::holds_alternative<QXInstant>(evening));
    EXPECT_EQ(std::get<QXInstant>(evening), at(la, 2025, 3, 4, 21, 30));
    // Any time in the window is accepted, whatever the step.
    EXPECT_EQ(std::get<QXInstant>(QXTimeEntry::commitTyped("9:10", in)), at(la, 2025, 3, 4, 9, 10));

    // Minutes 540 and 1020 are 9:00 and 17:00. 8am is minute 480, below the lower bound, and the
    // refusal names both bounds, leaving out minutes that are zero.
    QXTimeListInput office = in;
    office.lo = 540;
    office.hi = 1020;
    EXPECT_EQ(refusal(QXTimeEntry::commitTyped("8am", office)), "Pick a time between 9am and 5pm");
    // Bounds beyond the day are the day's own edges.
    QXTimeListInput wide = in;
    // A lower bound of -45 is read as 0, hence 12am in the text. The upper bound 720 is noon, and
    // 1pm is minute 780, so it is refused.
    wide.lo = -45;
    wide.hi = 720;
    EXPECT_EQ(refusal(QXTimeEntry::commitTyped("1pm", wide)), "Pick a time between 12am and 12pm");

    QXTimeListInput spring = in;
    // On this day Los Angeles clocks go from 2am straight to 3am, so minute 150 has no instant.
    // The refusal must say so and not silently move the time to 3:30.
    spring.day = at(la, 2025, 3, 9, 12);
    EXPECT_EQ(refusal(QXTimeEntry::commitTyped("2:30am", spring)), "2:30am is skipped that day (the clocks move forward)");

    QXTimeListInput fall = in;
    // 1:30am happens twice on this day. A typed time carries no hint of which is meant, so the
    // earlier one is taken, the same that combine gives with false as its last argument.
    fall.day = at(la, 2025, 11, 2, 12);
    EXPECT_EQ(std::get<QXInstant>(QXTimeEntry::commitTyped("1:30am", fall)), QXTime::combine(fall.day, 90, la, false));

    QXTimeListInput ranged = in;
    // The minute window still spans the whole day here, so the refusal comes from the range alone:
    // 3pm on March 4 is past its noon end. As the range covers several days, the text gives dates
    // with the times.
    ranged.range = QXInstantRange{at(la, 2025, 3, 1, 9, 15), at(la, 2025, 3, 4, 12)};
    EXPECT_EQ(refusal(QXTimeEntry::commitTyped("3pm", ranged)),
              "Pick a time between Mar 1, 2025 9:15am and Mar 4, 2025 12pm");
}

TEST(QXTimeEntry, HighlightWithinThirtySecondsAndCachedSlots) {
    auto utc = cal("UTC");
    QXTimeListInput in{std::nullopt, at(utc, 2025, 3, 4), utc, 30, 0, 1439, std::nullopt};
    QXSlotCache cache;
    const auto& slots = cache.slots(in);
    // A plain day of 1440 minutes at a step of 30 gives 48 slots.
    ASSERT_EQ(slots.size(), 48u);
    QXInstant nineThirty = at(utc, 2025, 3, 4, 9, 30);
    // The tolerance is strict and works on both sides: 20 seconds after and 29 before still match
    // the slot, a full 30 does not.
    EXPECT_EQ(QXTimeEntry::highlighted(slots, nineThirty + 20s), nineThirty);
    EXPECT_EQ(QXTimeEntry::highlighted(slots, nineThirty - 29s), nineThirty);
    EXPECT_EQ(QXTimeEntry::highlighted(slots, nineThirty + 30s), std::nullopt);
    EXPECT_EQ(QXTimeEntry::highlighted(slots, std::nullopt), std::nullopt);
    auto rows = QXTimeEntry::rows(slots);
    // Slots count from midnight, so index 19 is minute 19 * 30 = 570, which is 9:30.
    EXPECT_EQ(rows[19].label, "9:30am");
    EXPECT_EQ(rows[19].value, nineThirty);

    // The cache hands out a reference to its own list, so an unchanged address is the sign checked
    // here. References taken earlier must not be relied on once the step or the calendar changes.
    const auto* first = &cache.slots(in);
    in.day += 5h;  // the same day: the cached list stands
    EXPECT_EQ(&cache.slots(in), first);
    EXPECT_EQ(cache.slots(in).size(), 48u);
    in.step = 60;
    EXPECT_EQ(cache.slots(in).size(), 24u);
    // The calendar is replaced before the day is computed, because the day is built in that
    // calendar's zone. Hourly slots on the spring day number 23, as 2am does not exist.
    in.calendar = cal("America/Los_Angeles");
    in.day = at(in.calendar, 2025, 3, 9, 12);
    EXPECT_EQ(cache.slots(in).size(), 23u);
}

TEST(QXCalendarModelTest, GridRowsBlanksAndLetters) {
    auto us = cal("America/New_York");
    // Both the value and the present are put on the 10th of the wanted month, so that month is
    // shown whichever of them the model goes by. No clock is needed when the present is given.
    auto grid = [&](int y, int m, const QXCalendar& c) {
        QXCalendarModel model({at(c, y, m, 10), c, std::nullopt, at(c, y, m, 10)}, nullptr);
        return model.days();
    };
    // February 2026 begins on a Sunday and has 28 days, so it fills four weeks exactly and no
    // blank is added.
    auto feb = grid(2026, 2, us);
    EXPECT_EQ(feb.size(), 28u);
    EXPECT_TRUE(std::all_of(feb.begin(), feb.end(), [](auto& d) { return d.has_value(); }));
    // August 1, 2026 is a Saturday: six blanks, then 31 days at indexes 6 to 36. That makes 37
    // cells, rounded up to 42 with five blanks at the end.
    auto aug = grid(2026, 8, us);
    ASSERT_EQ(aug.size(), 42u);
    EXPECT_EQ(std::count_if(aug.begin(), aug.begin() + 6, [](auto& d) { return !d; }), 6);
    EXPECT_TRUE(aug[6] && us.wall(*aug[6]).day == 1);
    EXPECT_TRUE(aug[36] && us.wall(*aug[36]).day == 31);
    EXPECT_EQ(std::count_if(aug.begin() + 37, aug.end(), [](auto& d) { return !d; }), 5);

    // Monday first: August 2026 begins on a Saturday, five blanks.
    auto gb = cal("Europe/London", "en_GB");
    auto mondayFirst = grid(2026, 8, gb);
    EXPECT_EQ(std::count_if(mondayFirst.begin(), mondayFirst.begin() + 7, [](auto& d) { return !d; }), 5);
    QXCalendarModel german({std::nullopt, cal("Europe/Berlin", "de_DE"), std::nullopt, at(gb, 2026, 8, 1)}, nullptr);
    EXPECT_EQ(german.weekdayLetters()[0], "M");
    // This index tells the locales apart, as English letters would give W here.
    EXPECT_EQ(german.weekdayLetters()[2], "M");  // Mittwoch
    EXPECT_EQ(german.weekdayLetters()[6], "S");
    QXCalendarModel british({std::nullopt, gb, std::nullopt, at(gb, 2026, 8, 1)}, nullptr);
    EXPECT_EQ(british.weekdayLetters()[0], "M");
    QXCalendarModel american({std::nullopt, us, std::nullopt, at(us, 2026, 8, 1)}, nullptr);
    EXPECT_EQ((american.weekdayLetters()), (std::array<std::string, 7>{"S", "M", "T", "W", "T", "F", "S"}));

    // Titles and spoken labels stay US English whatever the locale.
    EXPECT_EQ(QXCalendarModel::monthTitle(at(gb, 2026, 8, 1), cal("Europe/Berlin", "de_DE")), "August 2026");
    EXPECT_EQ(QXCalendarModel::spoken(at(us, 2025, 3, 4, 9), cal("America/New_York", "de_DE")),
              "Tuesday, March 4, 2025");
}

TEST(QXCalendarModelTest, KeysFollowTheFocusAcrossMonths) {
    auto c = cal("America/Los_Angeles");
    QXCalendarModel model({at(c, 2026, 1, 31, 9), c, std::nullopt, at(c, 2026, 1, 15)}, nullptr);
    // Opening the calendar puts the focus on the value's day, at midnight; the value's 9 o'clock
    // is dropped. Without a value the focus goes to today.
    model.shown();
    EXPECT_EQ(model.focusedDay(), at(c, 2026, 1, 31));
    // One day past January 31 is February 1, and the shown month follows the focus.
    model.key(QXCalendarKey::right);
    EXPECT_EQ(model.focusedDay(), at(c, 2026, 2, 1));
    EXPECT_EQ(model.shownMonth(), at(c, 2026, 2, 1));

    // The month buttons leave the focus; the next arrow moves from it.
    model.navigate(1);
    EXPECT_EQ(model.shownMonth(), at(c, 2026, 3, 1));
    // Down adds seven days to the focus, February 1, and not to anything in the shown March. The
    // view then returns to the month of the focus.
    model.key(QXCalendarKey::down);
    EXPECT_EQ(model.focusedDay(), at(c, 2026, 2, 8));
    EXPECT_EQ(model.shownMonth(), at(c, 2026, 2, 1));
    model.key(QXCalendarKey::up);
    model.key(QXCalendarKey::left);
    EXPECT_EQ(model.focusedDay(), at(c, 2026, 1, 31));
    // Escape reports a cancel but leaves the focus where it was, so the enter that follows still
    // picks January 31.
    EXPECT_TRUE(model.key(QXCalendarKey::escape).cancel);
    EXPECT_EQ(model.key(QXCalendarKey::enter).pick, at(c, 2026, 1, 31));
}

TEST(QXCalendarModelTest, RangeByDayTodayAndReturn) {
    auto c = cal("America/Los_Angeles");
    // The times on the bounds must not matter: midnight on the 10th comes before 3pm and 23:59 on
    // the 20th comes after 8am, yet both days are allowed whole.
    QXInstantRange range{at(c, 2026, 3, 10, 15), at(c, 2026, 3, 20, 8)};
    QXCalendarModel model({std::nullopt, c, range, at(c, 2026, 5, 5, 10)}, nullptr);
    EXPECT_TRUE(model.allowed(at(c, 2026, 3, 10)));
    EXPECT_TRUE(model.allowed(at(c, 2026, 3, 20, 23, 59)));
    EXPECT_FALSE(model.allowed(at(c, 2026, 3, 9, 23, 59)));
    EXPECT_FALSE(model.allowed(at(c, 2026, 3, 21)));

    model.shown();  // today, outside the range
    // The focus may rest on a day outside the range, but enter then yields no pick.
    EXPECT_FALSE(model.key(QXCalendarKey::enter).pick);
    model.navigate(-2);
    EXPECT_EQ(model.shownMonth(), at(c, 2026, 3, 1));
    EXPECT_EQ(model.today(), std::nullopt);  // shows today's month, picks nothing
    EXPECT_EQ(model.shownMonth(), at(c, 2026, 5, 1));

    // With the range lifted, today is both shown and returned as a pick, at midnight and without
    // the 10 o'clock of the present.
    model.update({std::nullopt, c, std::nullopt, at(c, 2026, 5, 5, 10)});
    EXPECT_EQ(model.today(), at(c, 2026, 5, 5));
    auto cell = model.cell(at(c, 2026, 5, 5), true);
    // The day is not marked as selected: today() returned it, but the model still holds the empty
    // value it was given.
    EXPECT_TRUE(cell.today && cell.focused && cell.pickable && !cell.selected);

    // Without `now` the injected clock stands for the present.
    QXCalendarModel clocked({std::nullopt, c, std::nullopt, std::nullopt}, [&] { return at(c, 2027, 7, 4, 12); });
    EXPECT_EQ(clocked.shownMonth(), at(c, 2027, 7, 1));
}

TEST(QXDateRulesTest, FaceAndSpokenTexts) {
    auto la = cal("America/Los_Angeles");
    QXInstant v = at(la, 2025, 3, 4, 9, 30);
    using C = QXDateComponents;
    EXPECT_EQ(QXDateRules::faceText(v, C::dateTime, la), "Mar 4, 2025 \u00B7 9:30am");
    EXPECT_EQ(QXDateRules::faceText(v, C::date, la), "Mar 4, 2025");
    EXPECT_EQ(QXDateRules::faceText(v, C::time, la), "9:30am");
    // A missing value gives no face text at all, while the spoken form below says "None".
    EXPECT_EQ(QXDateRules::faceText(std::nullopt, C::time, la), std::nullopt);
    EXPECT_EQ(QXDateRules::spokenValue(v, C::dateTime, la), "Tuesday, March 4, 2025, 9:30am");
    EXPECT_EQ(QXDateRules::spokenValue(std::nullopt, C::date, la), "None");
    EXPECT_EQ(QXDateRules::placeholder(C::dateTime), "Pick a date and time");

    // Minute 90 on the autumn day exists twice; the last argument of combine chooses the first
    // pass (false) or the second (true). The zone's abbreviation is added to tell them apart, and
    // the next day's 1:30 goes without it.
    QXInstant first = *QXTime::combine(at(la, 2025, 11, 2), 90, la, false);
    QXInstant second = *QXTime::combine(at(la, 2025, 11, 2), 90, la, true);
    EXPECT_EQ(QXDateRules::timeLabel(first, la), "1:30am PDT");
    EXPECT_EQ(QXDateRules::timeLabel(second, la), "1:30am PST");
    EXPECT_EQ(QXDateRules::timeLabel(at(la, 2025, 11, 3, 1, 30), la), "1:30am");
    // 2:30 does not exist on the spring day; the instant there reads 3:30.
    EXPECT_EQ(QXDateRules::timeLabel(at(la, 2025, 3, 9, 3, 30), la), "3:30am");
}

TEST(QXDateRulesTest, ClampCloseReasonsAndSettling) {
    auto la = cal("America/Los_Angeles");
    QXInstantRange range{at(la, 2025, 3, 1), at(la, 2025, 3, 31, 18)};
    EXPECT_EQ(QXDateRules::clamp(at(la, 2025, 2, 1), range), range.lower);
    EXPECT_EQ(QXDateRules::clamp(at(la, 2025, 4, 1), range), range.upper);
    EXPECT_EQ(QXDateRules::clamp(at(la, 2025, 3, 9), range), at(la, 2025, 3, 9));
    EXPECT_EQ(QXDateRules::clamp(at(la, 2025, 4, 1), std::nullopt), at(la, 2025, 4, 1));

    QXInstant value = at(la, 2025, 3, 4, 9, 30);
    // For a staged day that was not escaped, every reason in the table writes it except the
    // closing of the parent.
    const std::pair<QXPopupClose, bool> table[] = {{QXPopupClose::outside, true},
                                                   {QXPopupClose::ownField, true},
                                                   {QXPopupClose::replaced, true},
                                                   {QXPopupClose::dismissed, true},
                                                   {QXPopupClose::parentClosed, false}};
    for (auto [reason, writes] : table) {
        // The stage is built anew on each pass because settle empties it, whether or not anything
        // is written.
        QXDateStage stage{at(la, 2025, 3, 12), false};
        auto written = QXDateRules::settle(QXDateRules::commits(reason, stage), stage, value, la, range);
        EXPECT_EQ(written.has_value(), writes) << name(reason);
        // The staged day supplies the date and the old value the time: March 12 joined with 9:30.
        if (writes) { EXPECT_EQ(*written, at(la, 2025, 3, 12, 9, 30)) << name(reason); }
        EXPECT_FALSE(stage.day) << name(reason);
    }
    // The escaped flag overrides a reason that would otherwise write. Settling clears the flag
    // too, so it cannot carry over to the next opening.
    QXDateStage escaped{at(la, 2025, 3, 12), true};
    EXPECT_FALSE(QXDateRules::commits(QXPopupClose::dismissed, escaped));
    EXPECT_FALSE(QXDateRules::settle(false, escaped, value, la, range));
    EXPECT_FALSE(escaped.escaped);
    // A staged day past the range's end is written as the end.
    QXDateStage late{at(la, 2025, 3, 31), false};
    // March 31 joined with 9pm is past the upper bound of 6pm that day.
    QXInstant evening = at(la, 2025, 3, 4, 21);
    EXPECT_EQ(QXDateRules::settle(true, late, evening, la, range), range.upper);
    // While a day is staged, the field already shows it with the value's own time, before anything
    // is written.
    EXPECT_EQ(QXDateRules::shownValue(value, at(la, 2025, 3, 12), la), at(la, 2025, 3, 12, 9, 30));
}

TEST(QXDateRulesTest, AssistiveStepsRefuseToLeaveTheRange) {
    auto la = cal("America/Los_Angeles");
    using C = QXDateComponents;
    QXInstant v = at(la, 2025, 3, 8, 9, 30);
    QXInstantRange range{at(la, 2025, 3, 1), at(la, 2025, 3, 9, 9, 40)};
    EXPECT_EQ(QXDateRules::adjusted(v, +1, C::time, 15, la, range, v), v + 15min);
    // A day step keeps the wall time, although just 23 hours pass between the two instants. 9:30
    // is still within the range, which ends at 9:40.
    EXPECT_EQ(QXDateRules::adjusted(v, +1, C::date, 15, la, range, v), at(la, 2025, 3, 9, 9, 30));  // across DST
    // A step with both parts shown moves by a day: 9:50 on March 9 is past the 9:40 end. The
    // result is a refusal, not the clamped bound; a 15-minute step would have stayed inside.
    EXPECT_EQ(QXDateRules::adjusted(v + 20min, +1, C::dateTime, 15, la, range, v), std::nullopt);
    // With no value the step starts from the present's day, and the result is midnight of the day
    // before, without the 17:00.
    EXPECT_EQ(QXDateRules::adjusted(std::nullopt, -1, C::date, 15, la, std::nullopt, at(la, 2025, 3, 8, 17)),
              at(la, 2025, 3, 7));
}
