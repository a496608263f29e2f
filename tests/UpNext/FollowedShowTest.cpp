// The derived values of a followed show (upcoming, latest aired, unwatched,
// airs within) and of a dated episode, on the host's own calendar.
#include <gtest/gtest.h>

#include <unicode/locid.h>

#include "UpNext/FollowedShow.hpp"
#include "UpNext/LocalDays.hpp"

namespace orlen {
namespace {

// Builds a FollowedShow by hand and checks what it derives at a moment the test passes in, so no
// test depends on the real clock. Most tests fill the show through onTVmaze with airings made by
// untimed or timed, then ask it about Today's noon. A show with scheduleOKAt set answers from its
// airings and last airing, and one without it answers from TMDB's last and next episodes. Dates
// are made with the same LocalDays calendar the show reads them by, so the tests hold in any time
// zone.
constexpr double hour = 3600;

// 12:00 local on a day of 2026, and the start of that day.
struct Today {
    // Members are initialised in the order they are declared, so local must stay before start, and
    // start before noon, or a value is read before it exists.
    LocalDays local;
    double start = *local.startOf(1'781'000'000.0);
    double noon = *local.atHour(start, 12);
};

// An airing known by its day alone. A missing number makes it a special, and the date is stored
// unchecked, so a test can pass a text that is no date.
TVmazeAiring untimed(std::int64_t season, std::optional<std::int64_t> number, const std::string& date) {
    TVmazeAiring a;
    a.season = season;
    a.number = number;
    a.name = "Episode";
    a.airDate = date;
    a.kind = TVmazeAiring::Kind::streaming;
    return a;
}

// An airing with a known moment. The local date and the UTC stamp both come from the same instant,
// so the two always agree on the day.
TVmazeAiring timed(std::int64_t season, std::int64_t number, double at) {
    TVmazeAiring a = untimed(season, number, LocalDays().isoDate(at));
    a.airstamp = utcStamp(at);
    a.hasTime = true;
    a.kind = TVmazeAiring::Kind::broadcast;
    return a;
}

// Setting scheduleOKAt is what makes the show answer from TVmaze. An empty airings list is still a
// present list, unlike the reset one used further down.
FollowedShow onTVmaze(std::vector<TVmazeAiring> airings, std::optional<TVmazeAiring> last = std::nullopt) {
    FollowedShow s;
    s.tmdbID = 1;
    s.scheduleOKAt = 1.0;
    s.airings = std::move(airings);
    s.lastAiring = std::move(last);
    return s;
}

// Reduces episodes to their labels, so that one comparison checks both which episodes were chosen
// and their order.
std::vector<std::string> codes(const std::vector<ScheduledEpisode>& episodes) {
    std::vector<std::string> out;
    for (const auto& e : episodes) out.push_back(e.code());
    return out;
}

TEST(FollowedShowRules, ATimedAiringStaysUpcomingForItsFirstHourAndAnUntimedOneForItsDay) {
    Today t;
    const std::string today = t.local.isoDate(t.noon), yesterday = t.local.isoDate(t.start - hour);
    // A timed airing is judged by the minute: 59 minutes after its start it is still listed, at 61
    // it is gone. An untimed one is judged by its date, so today's stays listed at noon although
    // its hour is unknown.
    struct Case {
        TVmazeAiring airing;
        bool listed;
    } cases[] = {
        {timed(1, 1, t.noon - 59 * 60), true},
        {timed(1, 1, t.noon - 61 * 60), false},
        {timed(1, 1, t.noon + 10), true},
        {untimed(1, 1, today), true},
        {untimed(1, 1, yesterday), false},
        {untimed(1, 1, "2026-13-01"), false},  // no air day
    };
    for (const auto& c : cases)
        EXPECT_EQ(onTVmaze({c.airing}).upcomingEpisodes(t.noon).size(), c.listed ? 1u : 0u) << *c.airing.airDate;
}

TEST(FollowedShowRules, OneScheduleSourceOnlyAndEpisodeOrderWithSpecialsFirst) {
    Today t;
    // Counting whole 24-hour steps from noon lands on the intended date even if the clocks shift
    // by an hour in between; from midnight it could miss it.
    const std::string day = t.local.isoDate(t.noon + 48 * hour), earlier = t.local.isoDate(t.noon + 24 * hour);
    auto show = onTVmaze({untimed(2, 2, day), untimed(2, std::nullopt, day), untimed(1, 9, day),
                          untimed(2, 1, day), untimed(3, 1, earlier)});
    // The day decides first, so S3 E1, a day earlier, leads. Within one day the season comes next,
    // then a special before the numbered episodes, then the number. The airings are given out of
    // order so that the sorting shows.
    EXPECT_EQ(codes(show.upcomingEpisodes(t.noon)),
              (std::vector<std::string>{"S3 E1", "S1 E9", "S2 Special", "S2 E1", "S2 E2"}));

    // TVmaze chosen and nothing scheduled: TMDB's next is not used.
    show.airings.reset();
    // Resetting the airings leaves scheduleOKAt in place, so TVmaze is still the chosen source. If
    // the two sources were mixed, S4 E1 would appear here.
    show.next = TMDBEpisode{4, 1, "Next", day, std::nullopt};
    EXPECT_TRUE(show.upcomingEpisodes(t.noon).empty());
    // Never fetched from TVmaze: the airings are ignored, TMDB's next alone.
    show.scheduleOKAt.reset();
    // This airing falls a day before TMDB's next episode, so it would come first in the list if it
    // were read at all.
    show.airings = std::vector{untimed(9, 9, earlier)};
    auto fromTMDB = show.upcomingEpisodes(t.noon);
    // The list must hold an episode before the lines below index it, hence an assertion that ends
    // the test.
    ASSERT_EQ(fromTMDB.size(), 1u);
    EXPECT_EQ(fromTMDB[0].code(), "S4 E1");
    EXPECT_EQ(fromTMDB[0].source, "tmdb");
}

TEST(FollowedShowRules, LatestAiredAndWhetherItIsUnwatched) {
    Today t;
    const std::string lastWeek = t.local.isoDate(t.noon - 7 * 24 * hour);
    // TVmaze: the last airing alone counts, an airing still ahead does not.
    auto show = onTVmaze({timed(2, 6, t.noon + 60)}, untimed(2, 5, lastWeek));
    ASSERT_TRUE(show.latestAired(t.noon));
    EXPECT_EQ(show.latestAired(t.noon)->code(), "S2 E5");
    show.airings = std::vector{timed(2, 6, t.noon - 60)};
    EXPECT_EQ(show.latestAired(t.noon)->code(), "S2 E6");

    // Seasons are compared before numbers: after S2 E5, S3 E1 is unwatched although 1 is less than
    // 5. Having seen beyond the latest, S2 E6 against S2 E5, leaves nothing unwatched. A season
    // without an episode counts as nothing seen, so S1 E1 is unwatched even though season 2 is
    // marked.
    struct Case {
        std::optional<std::int64_t> season, episode;
        std::int64_t latestSeason, latestNumber;
        bool unwatched;
    } cases[] = {
        {2, 5, 2, 5, false}, {2, 5, 3, 1, true}, {2, 6, 2, 5, false},
        {2, std::nullopt, 1, 1, true}, {std::nullopt, std::nullopt, 1, 1, true},
    };
    for (const auto& c : cases) {
        auto s = onTVmaze({}, untimed(c.latestSeason, c.latestNumber, lastWeek));
        s.lastSeenSeason = c.season;
        s.lastSeenEpisode = c.episode;
        EXPECT_EQ(s.hasUnwatchedAired(t.noon), c.unwatched) << c.latestSeason << " " << c.latestNumber;
    }
    // With nothing aired there is nothing to have missed, even for a show never watched.
    EXPECT_FALSE(onTVmaze({}).hasUnwatchedAired(t.noon));
    // TMDB: the last episode, when dated.
    FollowedShow tmdb;
    tmdb.last = TMDBEpisode{5, 16, "Finale", lastWeek, std::nullopt};
    EXPECT_TRUE(tmdb.hasUnwatchedAired(t.noon));
    // An episode whose date cannot be read is never the latest aired, although TMDB's last episode
    // is still present.
    tmdb.last->airDate = "soon";
    EXPECT_FALSE(tmdb.latestAired(t.noon));
}

// The release calendar reads both at once; it must answer what each reads
// alone, ties and undated airings included.
TEST(FollowedShowRules, ScheduleAnswersLatestAiredAndUpcomingTogether) {
    Today t;
    const std::string lastWeek = t.local.isoDate(t.noon - 7 * 24 * hour);
    const std::string today = t.local.isoDate(t.noon), tomorrow = t.local.isoDate(t.noon + 24 * hour);
    TVmazeAiring undated = untimed(1, 8, "someday");
    TVmazeAiring special = untimed(2, std::nullopt, today);
    special.name = "Behind the Scenes";
    FollowedShow tmdbOnly;
    tmdbOnly.last = TMDBEpisode{5, 16, "Finale", lastWeek, std::nullopt};
    tmdbOnly.next = TMDBEpisode{6, 1, "Premiere", tomorrow, std::nullopt};
    const struct {
        const char* name;
        FollowedShow show;
    } cases[] = {
        {"nothing listed", onTVmaze({})},
        {"last airing only", onTVmaze({}, untimed(2, 5, lastWeek))},
        {"an airing later than the last one", onTVmaze({timed(2, 6, t.noon - 60)}, untimed(2, 5, lastWeek))},
        {"the last one later than the airings", onTVmaze({untimed(2, 4, lastWeek)}, timed(2, 6, t.noon - 60))},
        {"equal days, the first met wins", onTVmaze({untimed(2, 5, lastWeek), untimed(2, 5, lastWeek)})},
        {"past, current hour, coming, undated and a special",
         onTVmaze({untimed(1, 9, tomorrow), timed(1, 7, t.noon - 30 * 60), timed(1, 6, t.noon - 2 * hour), undated,
                   untimed(1, 5, lastWeek), special, timed(1, 10, t.noon + 48 * hour)},
                  untimed(1, 4, lastWeek))},
        {"TMDB's episodes", tmdbOnly},
    };
    for (const auto& c : cases) {
        // One call with the same moment and calendar as the two separate reads, so a difference
        // can come only from the combined reading.
        const FollowedShow::Schedule schedule = c.show.schedule(t.noon, t.local);
        EXPECT_EQ(schedule.latest, c.show.latestAired(t.noon, t.local)) << c.name;
        EXPECT_EQ(schedule.upcoming, c.show.upcomingEpisodes(t.noon, t.local)) << c.name;
    }
    // Not empty by accident: the mixed case lists its coming episodes in order.
    EXPECT_EQ(codes(cases[5].show.schedule(t.noon, t.local).upcoming),
              (std::vector<std::string>{"S1 E7", "S2 Special", "S1 E9", "S1 E10"}));
    // An untimed episode of today counts as aired and as coming at once: the special is the latest
    // here and is also in the upcoming list above.
    EXPECT_EQ(cases[5].show.schedule(t.noon, t.local).latest->code(), "S2 Special");
}

TEST(FollowedShowRules, AirsWithinCountsCalendarDaysFromToday) {
    Today t;
    // Half an hour into today, an airing of last night's 23:45 is still on.
    const double justAfterMidnight = t.start + 1800;
    // At 00:30 the 23:45 airing is 45 minutes old, within its first hour, so it counts for a
    // window of zero days although its date is yesterday.
    auto lastNight = onTVmaze({timed(1, 3, t.start - 15 * 60)});
    EXPECT_TRUE(lastNight.airsWithin(0, justAfterMidnight));
    // The window includes its last day: an episode three dates ahead is outside 2 and inside 3.
    auto inThreeDays = onTVmaze({untimed(1, 4, t.local.isoDate(t.noon + 72 * hour))});
    EXPECT_FALSE(inThreeDays.airsWithin(2, t.noon));
    EXPECT_TRUE(inThreeDays.airsWithin(3, t.noon));
    EXPECT_FALSE(onTVmaze({}).airsWithin(30, t.noon));
}

TEST(FollowedShowRules, CodesWhereLinesAndEpisodeKeys) {
    struct Case {
        std::optional<std::string> outlet, country;
        bool broadcast;
        const char* line;
    } cases[] = {
        {"NHK", "JP", true, "airs on NHK in JP"}, {"NHK", std::nullopt, true, "airs on NHK"},
        {"Netflix", "US", false, "on Netflix"},   {std::nullopt, "JP", true, ""},
        {"", std::nullopt, false, ""},
    };
    // The country is added only for a broadcast with a known outlet. A streaming outlet drops it,
    // and a missing or empty outlet gives an empty line whatever the country.
    for (const auto& c : cases) {
        ScheduledEpisode e{2, 5, "x", 0, std::nullopt, c.outlet, c.broadcast, c.country, "tvmaze"};
        EXPECT_EQ(e.whereLine(), c.line);
        EXPECT_EQ(e.code(), "S2 E5");
    }
    EXPECT_EQ((ScheduledEpisode{2, std::nullopt, "x", 0, {}, {}, false, {}, "tvmaze"}.code()), "S2 Special");

    FollowedShow s;
    EXPECT_TRUE(s.episodeKeys().empty());
    s.allEpisodes = std::vector{untimed(1, 2, "2026-01-01"), untimed(0, std::nullopt, "2026-01-02"),
                                untimed(1, 1, "2026-01-03")};
    // Episodes without a number give no key, and the rest keep the order of the list: S1 E2 stays
    // before S1 E1.
    EXPECT_EQ(s.episodeKeys(), (std::vector<EpisodeKey>{{1, 2}, {1, 1}}));
}

TEST(FollowedShowRules, DayTextsAreGregorianWhateverTheLocale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale saved = icu::Locale::getDefault();
    // ICU's default calendar for this locale is the Buddhist one, which would write 2026 as 2569.
    // LocalDays is made after the switch, so it meets that default.
    icu::Locale::setDefault(icu::Locale("th_TH"), status);
    const std::string text = LocalDays().isoDate(1'781'000'000.0);
    // The default locale belongs to the whole process, so it is put back before the check and
    // later tests do not run under the Thai one.
    icu::Locale::setDefault(saved, status);
    EXPECT_TRUE(text.starts_with("2026-")) << text;
}

}  // namespace
}  // namespace orlen
