/*
 * Checks how TVmaze airings are placed in time, how a show picks its upcoming and last aired
 * episodes from them, and how both are written to JSON. An airing with a time and a readable stamp
 * has an instant, and its day is the local day around that instant; otherwise its date string,
 * read as a local day, decides. Small builders make the inputs, and `codes` turns a result into
 * text so that content and order are compared together. The day tests set TZ through a scoped
 * helper and pass "now" as an argument, so neither the machine's zone nor the current time
 * matters.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "MediaMetadata/ReplyDecoding.hpp"
#include "I18n/ZoneCalendar.hpp"
#include "MediaMetadata/TVmazeShow.hpp"
#include "support/EnvScope.hpp"

namespace orlen {
namespace {

using Kind = TVmazeAiring::Kind;

// Seconds since 1970 of a UTC wall time.
double atUTC(int y, unsigned m, unsigned d, int hour, int minute = 0) {
    using namespace std::chrono;
    // `std::chrono::day` is written in full because the variable being declared is also called
    // `day` and already hides the type in its own initializer. As an example, 2 January 1970 at
    // 01:30 gives 86400 + 3600 + 1800 = 91800.
    sys_days day{year{y} / month{m} / std::chrono::day{d}};
    return static_cast<double>(day.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60;
}

// Sets `hasTime`, so the stamp is used. The date is independent and may contradict the stamp,
// which some tests rely on.
TVmazeAiring timedAiring(std::int64_t season, std::optional<std::int64_t> number, std::string stamp,
                         std::optional<std::string> date = std::nullopt) {
    return {season, number, "", std::move(date), std::move(stamp), true, Kind::broadcast, std::nullopt, std::nullopt};
}

// The date is always set, so "" means an unreadable date here, not an absent one.
TVmazeAiring datedAiring(std::int64_t season, std::optional<std::int64_t> number, std::string date) {
    return {season, number, "", std::move(date), std::nullopt, false, Kind::broadcast, std::nullopt, std::nullopt};
}

// Leaves `next` and `previous` unset, so only the episodes can supply a result.
TVmazeShow showOf(std::vector<TVmazeAiring> episodes) {
    TVmazeShow s;
    s.tvmazeID = 1;
    s.name = "A show";
    s.episodes = std::move(episodes);
    return s;
}

// Adds the date only when there is one: a dated airing gives "S1 E3 2024-03-09", a timed one
// without a date just "S1 E1".
std::vector<std::string> codes(const std::vector<TVmazeAiring>& airings) {
    std::vector<std::string> out;
    for (auto& a : airings) out.push_back(a.code() + (a.airDate ? " " + *a.airDate : ""));
    return out;
}

TEST(TVmazeValues, CodesYearsAndTheEndedWord) {
    // "Special" comes from the absent number, not from season 0. The INT64_MIN rows guard against
    // formatting by negation, which would overflow for that value.
    const std::pair<TVmazeAiring, const char*> table[] = {
        {datedAiring(1, 10, ""), "S1 E10"},
        {datedAiring(2, 5, ""), "S2 E5"},
        {datedAiring(0, std::nullopt, ""), "S0 Special"},
        {datedAiring(3, std::nullopt, ""), "S3 Special"},
        {datedAiring(-1, -2, ""), "S-1 E-2"},
        {datedAiring(INT64_MIN, INT64_MIN, ""), "S-9223372036854775808 E-9223372036854775808"},
        {datedAiring(INT64_MIN, std::nullopt, ""), "S-9223372036854775808 Special"},
    };
    for (auto& [airing, code] : table) EXPECT_EQ(airing.code(), code);

    TVmazeShow s;
    // The year is simply the first four characters, so "abcd" passes unchecked while "201" is too
    // short.
    for (auto [premiered, year] : std::initializer_list<std::pair<const char*, const char*>>{
             {"2019-04-01", "2019"}, {"201", nullptr}, {"abcd", "abcd"}, {"", nullptr}}) {
        s.premiered = premiered;
        EXPECT_EQ(s.premiereYear(), year ? std::optional<std::string>(year) : std::nullopt) << premiered;
    }
    s.premiered.reset();
    EXPECT_EQ(s.premiereYear(), std::nullopt);
    EXPECT_FALSE(s.isEnded());
    // The status is compared by exact case.
    s.status = "ended";
    EXPECT_FALSE(s.isEnded());
    s.status = "Ended";
    EXPECT_TRUE(s.isEnded());
}

TEST(TVmazeValues, TheInstantIsAnInternetDateTimeWithAZoneAndOnlyWithATime) {
    // The offset is subtracted to reach UTC: 20:00+02:00 is 18:00, and 20:00-05:30 is 01:30 on the
    // next day. Fractions of a second, an offset without a colon and a space instead of T are
    // refused.
    const std::pair<const char*, std::optional<double>> table[] = {
        {"2024-05-01T20:00:00Z", atUTC(2024, 5, 1, 20)},
        {"2024-05-01T20:00:00+02:00", atUTC(2024, 5, 1, 18)},
        {"2024-05-01T20:00:00-05:30", atUTC(2024, 5, 2, 1, 30)},
        {"2024-05-01T20:00:00.000Z", std::nullopt},
        {"2024-05-01T20:00:00", std::nullopt},
        {"2024-05-01", std::nullopt},
        {"2024-05-01T20:00:00+0200", std::nullopt},
        {"2024-05-01 20:00:00Z", std::nullopt},
        {"2024-02-30T20:00:00Z", std::nullopt},
        {"2024-05-01T24:00:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (auto& [stamp, instant] : table) EXPECT_EQ(timedAiring(1, 1, stamp).instant(), instant) << stamp;

    // Every day of the years where the leap rules differ, the first and last
    // years a stamp can name and the edges of each month, with and without
    // an offset, against the standard library's day count.
    for (int y : {0, 1, 4, 100, 400, 1600, 1899, 1900, 1969, 1970, 2000, 2024, 2025, 2100, 9999}) {
        // Day 32 exists in no month, so each month contributes at least one refused date on top of
        // its own short end.
        for (unsigned m = 1; m <= 12; ++m)
            for (unsigned d = 1; d <= 32; ++d) {
                // The longer stamp has 25 characters plus the terminator, so 32 bytes are enough
                // for four-digit years.
                char stamp[32];
                std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02uT23:59:58-09:30", y, m, d);
                const std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
                // An offset of -09:30 adds 34200 seconds. For 31 December 9999 the instant
                // therefore falls in the year 10000 in UTC, and it must still be accepted.
                const std::optional<double> want =
                    date.ok() ? std::optional(atUTC(y, m, d, 23, 59) + 58 + 9 * 3600 + 30 * 60) : std::nullopt;
                EXPECT_EQ(timedAiring(1, 1, stamp).instant(), want) << stamp;
                std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02uT00:00:00Z", y, m, d);
                EXPECT_EQ(timedAiring(1, 1, stamp).instant(), date.ok() ? std::optional(atUTC(y, m, d, 0)) : std::nullopt)
                    << stamp;
            }
    }
    // A character that is no digit anywhere a digit is due.
    for (std::size_t at : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u, 20u, 21u, 23u, 24u}) {
        // Built afresh for each position, so exactly one character is wrong at a time.
        std::string stamp = "2024-05-01T20:00:00+02:00";
        // `/` and `:` are the ASCII neighbours of `0` and `9`, so they expose a digit check that
        // is off by one at either end.
        for (char bad : {'/', ':', 'a', ' '}) {
            stamp[at] = bad;
            EXPECT_EQ(timedAiring(1, 1, stamp).instant(), std::nullopt) << stamp;
        }
    }
    // Each stamp breaks one rule: a field just outside its range, a wrong sign, a wrong separator
    // in the offset, or a lowercase z. A 60th second is refused too, so leap seconds are not
    // accepted.
    for (const char* stamp : {"2024-00-01T20:00:00Z", "2024-13-01T20:00:00Z", "2024-05-00T20:00:00Z",
                              "2024-05-01T20:60:00Z", "2024-05-01T20:00:60Z", "2024-05-01T20:00:00+24:00",
                              "2024-05-01T20:00:00+02:60", "2024-05-01T20:00:00*02:00", "2024-05-01T20:00:00+02-00",
                              "2024-05-01T20:00:00z"})
        EXPECT_EQ(timedAiring(1, 1, stamp).instant(), std::nullopt) << stamp;

    // Without a published time the stamp is not looked at: the date rules.
    test::EnvScope zone("TZ", "UTC");
    auto untimed = timedAiring(1, 1, "2024-05-01T20:00:00Z", "2024-05-03");
    untimed.hasTime = false;
    EXPECT_EQ(untimed.instant(), std::nullopt);
    EXPECT_EQ(untimed.airDay(), atUTC(2024, 5, 3, 0));
    // This time lies after the stamp and before the date, so the answer shows which of the two
    // decides.
    EXPECT_FALSE(untimed.hasAired(atUTC(2024, 5, 2, 23, 59)));
    EXPECT_TRUE(untimed.hasAired(atUTC(2024, 5, 3, 0)));
    // A stamp the parser refuses: the airing is a date-only one.
    EXPECT_EQ(timedAiring(1, 1, "2024-05-01T20:00", "2024-05-03").airDay(), atUTC(2024, 5, 3, 0));
}

// The zones of the day tests, each set while the test runs: days there begin
// at other UTC hours, and both cross a daylight-saving change inside the
// 60-day window after "now" (local noon of 2024-03-09).
struct ZoneCase {
    const char* zone;
    // Seconds since 1970, like the next field, which is the local midnight that opens 2024-03-09.
    double now;
    double todayStart;
    const char* offsetTomorrow;  // the offset on 2024-03-10
};

// Auckland is at UTC+13, so its noon is 23:00 UTC the day before. Los Angeles is at UTC-8, so its
// noon is 20:00 UTC; its clocks go forward early on 10 March, which is why tomorrow's offset is
// already -07:00.
const ZoneCase zoneCases[] = {
    {"Pacific/Auckland", atUTC(2024, 3, 8, 23), atUTC(2024, 3, 8, 11), "+13:00"},
    {"America/Los_Angeles", atUTC(2024, 3, 9, 20), atUTC(2024, 3, 9, 8), "-07:00"},
};

TEST(TVmazeDays, UpcomingTakesTodayAndTheNextDaysInTheHostZoneOfTheCall) {
    for (const ZoneCase& z : zoneCases) {
        SCOPED_TRACE(z.zone);
        test::EnvScope zone("TZ", z.zone);
        // Writes an instant as a UTC stamp, so the airings below can be set relative to "now" in
        // either zone.
        auto stamp = [](double at) {
            std::time_t t = static_cast<std::time_t>(at);
            std::tm parts{};
            gmtime_r(&t, &parts);
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
            return std::string(text);
        };
        // These start at 11:01 and 10:59 local time. An airing that began up to about an hour ago
        // still counts as upcoming: 59 minutes is kept, 61 is not.
        auto started59 = timedAiring(1, 1, stamp(z.now - 59 * 60));
        auto started61 = timedAiring(1, 2, stamp(z.now - 61 * 60));
        auto today = datedAiring(1, 3, "2024-03-09");
        EXPECT_EQ(today.airDay(), z.todayStart);
        EXPECT_EQ(started59.airDay(), z.todayStart);

        // The date-only airing stays upcoming for its whole day, although that day began twelve
        // hours before "now".
        EXPECT_EQ(codes(showOf({started61, started59, today}).upcoming(0, z.now)),
                  (std::vector<std::string>{"S1 E1", "S1 E3 2024-03-09"}));
        // 2024-05-08 is the 60th day after 2024-03-09.
        auto window = showOf({datedAiring(1, 5, "2024-05-09"), datedAiring(1, 4, "2024-05-08"),
                              datedAiring(1, 9, "2024-03-08"), datedAiring(1, 6, "2024-5-1")});
        // Days have to be counted on the calendar. In Auckland the clocks go back inside the
        // window, so the 60th day begins 60 x 24 + 1 hours after today's midnight, and a limit of
        // 60 x 86400 seconds would lose it. The airing dated "2024-5-1" has no readable day and
        // never appears.
        EXPECT_EQ(codes(window.upcoming(60, z.now)), (std::vector<std::string>{"S1 E4 2024-05-08"}));
        EXPECT_EQ(codes(window.upcoming(61, z.now)),
                  (std::vector<std::string>{"S1 E4 2024-05-08", "S1 E5 2024-05-09"}));
        // A negative number of days gives an empty list, not an error.
        EXPECT_TRUE(window.upcoming(-1, z.now).empty());

        // One day, E2 at 21:00 and E1 at 22:00: the day, then the numbers.
        std::string tomorrow = "2024-03-10T";
        auto show = showOf({timedAiring(1, 2, tomorrow + "21:00:00" + z.offsetTomorrow),
                            timedAiring(1, 1, tomorrow + "22:00:00" + z.offsetTomorrow),
                            datedAiring(0, std::nullopt, "2024-03-10")});
        EXPECT_EQ(codes(show.upcoming(1, z.now)), (std::vector<std::string>{"S0 Special 2024-03-10", "S1 E1", "S1 E2"}));
    }
}

TEST(TVmazeDays, APlacementIsTheInstantAndTheAirDayReadOnce) {
    test::EnvScope zone("TZ", "Pacific/Auckland");
    // Created after TZ is set, since the wanted days below are Auckland's.
    const auto calendar = unicode::ZoneCalendar::host("en_US_POSIX");
    auto untimed = timedAiring(1, 1, "2024-03-09T23:30:00Z", "2024-03-08");
    untimed.hasTime = false;
    struct Case {
        const char* what;
        TVmazeAiring airing;
        std::optional<double> instant, day;
    };
    // At UTC+13, 23:30 UTC is 12:30 on 10 March, a day that began at 11:00 UTC on the 9th. The
    // untimed and refused rows fall back to the date 8 March, which began at 11:00 UTC on the 7th.
    // With neither a readable stamp nor a real date, both parts are empty.
    const Case cases[] = {
        // 2024-03-10 in Auckland, whatever the date beside it says.
        {"timed", timedAiring(1, 1, "2024-03-09T23:30:00Z", "2024-03-09"), atUTC(2024, 3, 9, 23, 30),
         atUTC(2024, 3, 9, 11)},
        {"offset", timedAiring(1, 1, "2024-03-10T01:00:00+13:00"), atUTC(2024, 3, 9, 12), atUTC(2024, 3, 9, 11)},
        {"untimed", untimed, std::nullopt, atUTC(2024, 3, 7, 11)},
        {"refused stamp", timedAiring(1, 1, "2024-03-09T23:30", "2024-03-08"), std::nullopt, atUTC(2024, 3, 7, 11)},
        {"no day", timedAiring(1, 1, "2024-03-09T23:30"), std::nullopt, std::nullopt},
        {"no such date", datedAiring(1, 1, "2024-02-30"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto placed = c.airing.placement(calendar);
        EXPECT_EQ(placed.instant, c.instant);
        EXPECT_EQ(placed.day, c.day);
        // The combined result must match the separate calls, so the two ways of asking cannot
        // drift apart.
        EXPECT_EQ(placed.instant, c.airing.instant());
        EXPECT_EQ(placed.day, c.airing.airDay(calendar));
    }
}

TEST(TVmazeDays, ADayFollowsAZoneChangedAtRunTime) {
    // One object serves both zones, so a day remembered from the first block would fail in the
    // second. The instant is 12:30 on 10 March in Auckland and 15:30 on 9 March in Los Angeles.
    auto late = timedAiring(1, 1, "2024-03-09T23:30:00Z");
    {
        test::EnvScope zone("TZ", "Pacific/Auckland");
        EXPECT_EQ(late.airDay(), atUTC(2024, 3, 9, 11));  // 2024-03-10 there
    }
    {
        test::EnvScope zone("TZ", "America/Los_Angeles");
        EXPECT_EQ(late.airDay(), atUTC(2024, 3, 9, 8));
    }
}

TEST(TVmazeDays, LastAiredPrefersTheLatestInstantAndTheFirstAmongEquals) {
    for (const ZoneCase& z : zoneCases) {
        SCOPED_TRACE(z.zone);
        test::EnvScope zone("TZ", z.zone);
        // A timed airing outranks a date-only one of the same past day, even
        // with a lower number.
        std::string earlier = "2024-03-05T20:00:00" + std::string(z.zone[0] == 'P' ? "+13:00" : "-08:00");
        // E3 has the higher number but counts from the start of 5 March, 20 hours before E1's
        // instant. E4 has no readable day, and E9 is still to come.
        auto show = showOf({datedAiring(1, 3, "2024-03-05"), timedAiring(1, 1, earlier), datedAiring(1, 4, "2024-5-1"),
                            datedAiring(1, 9, "2024-03-10")});
        ASSERT_TRUE(show.lastAired(z.now));
        EXPECT_EQ(show.lastAired(z.now)->number, 1);
        // Today's date-only airing counts from local midnight.
        show.episodes.push_back(datedAiring(1, 5, "2024-03-09"));
        EXPECT_EQ(show.lastAired(z.now)->number, 5);

        auto first = datedAiring(2, 1, "2024-03-01");
        first.name = "first";
        auto second = first;
        second.name = "second";
        // Both have the same day and number, so only their place in the list can decide.
        EXPECT_EQ(showOf({first, second}).lastAired(z.now)->name, "first");

        auto noDay = datedAiring(1, 1, "2024-5-1");
        EXPECT_EQ(noDay.airDay(), std::nullopt);
        // Even some 31 years later an airing without a day has not aired; the checks below show it
        // is neither last aired nor upcoming.
        EXPECT_FALSE(noDay.hasAired(z.now + 1e9));
        EXPECT_EQ(showOf({noDay}).lastAired(z.now + 1e9), std::nullopt);
        EXPECT_TRUE(showOf({noDay}).upcoming(100000, z.now).empty());
    }
}

TEST(TVmazeDays, WithoutEpisodesTheNextAndPreviousStandIn) {
    test::EnvScope zone("TZ", "UTC");
    const double now = atUTC(2024, 3, 9, 12);
    TVmazeShow show = showOf({});
    show.previous = datedAiring(1, 1, "2024-03-01");
    show.next = datedAiring(1, 2, "2024-03-12");
    // 12 March is three days after "now", inside the window of five; `previous` is already past
    // and stays out.
    EXPECT_EQ(codes(show.upcoming(5, now)), (std::vector<std::string>{"S1 E2 2024-03-12"}));
    EXPECT_EQ(show.lastAired(now)->number, 1);
    // Once the next one is out, it is the last aired.
    EXPECT_EQ(show.lastAired(atUTC(2024, 3, 12, 0))->number, 2);
    // With episodes, the two are not looked at.
    show.episodes = {datedAiring(2, 1, "2024-03-02")};
    // `next` would still fit this window, so the empty result shows that having episodes switches
    // it off.
    EXPECT_TRUE(show.upcoming(5, now).empty());
    EXPECT_EQ(show.lastAired(now)->season, 2);
}

TEST(TVmazeValues, TheJSONFormKeepsItsKeysAndRefusesWhatItCannotHold) {
    TVmazeAiring full{2, 5, "Pilot", "2024-05-01", "2024-05-01T20:00:00Z", true, Kind::streaming, "Netflix", "US"};
    TVmazeShow show{7,    "Show", "Running", "2019-04-01", Kind::streaming, "Netflix", "US", "tt1", 81189,
                    "https://www.tvmaze.com/shows/7/show", full, std::nullopt, {full, datedAiring(2, std::nullopt, "2024-06-01")}};
    json::Value written = show.toJSON();
    // Equality after a round trip would not notice a key renamed in both directions, so the checks
    // below look at the written form itself.
    EXPECT_EQ(TVmazeShow::fromJSON(written), show);
    EXPECT_EQ(written["kind"], "streaming");
    EXPECT_FALSE(written.contains("previous"));
    const json::Value& special = written["episodes"][1];
    // Absent optionals leave no key at all, whereas `hasTime` is written even when false.
    for (const char* key : {"number", "airstamp", "outlet", "country"}) EXPECT_FALSE(special.contains(key)) << key;
    EXPECT_EQ(special["hasTime"], false);

    // Null reads as absent; unknown keys are ignored.
    auto airing = TVmazeAiring::fromJSON(json::Value::parse(
        R"({"season":1,"number":null,"name":"","hasTime":false,"kind":"broadcast","outlet":null,"extra":[1]})"));
    EXPECT_EQ(airing, (TVmazeAiring{1, std::nullopt, "", std::nullopt, std::nullopt, false, Kind::broadcast,
                                    std::nullopt, std::nullopt}));
    EXPECT_EQ(TVmazeShow::fromJSON(json::Value::parse(R"({"tvmazeID":1,"name":"N","kind":"broadcast","episodes":[]})")).episodes.size(), 0u);

    // Each text differs in one point from the smallest accepted form above: the case of the kind,
    // no episodes, 1.0 for an integer, a null name, text for a boolean, a nested airing without a
    // kind, and text for a number. A bad nested airing makes the whole show fail.
    const char* refused[] = {
        R"({"tvmazeID":1,"name":"N","kind":"Broadcast","episodes":[]})",
        R"({"tvmazeID":1,"name":"N","kind":"broadcast"})",
        R"({"tvmazeID":1.0,"name":"N","kind":"broadcast","episodes":[]})",
        R"({"tvmazeID":1,"name":null,"kind":"broadcast","episodes":[]})",
        R"({"tvmazeID":1,"name":"N","kind":"broadcast","episodes":[{"season":1,"name":"","hasTime":"no","kind":"broadcast"}]})",
        R"({"tvmazeID":1,"name":"N","kind":"broadcast","episodes":[],"next":{"season":1,"name":"","hasTime":false}})",
        R"({"tvmazeID":1,"name":"N","kind":"broadcast","episodes":[],"thetvdb":"81189"})",
    };
    for (const char* text : refused)
        EXPECT_THROW(TVmazeShow::fromJSON(json::Value::parse(text)), reply::DecodeError) << text;
}

}  // namespace
}  // namespace orlen
