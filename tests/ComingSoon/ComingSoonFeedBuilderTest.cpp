// The feed builder: the window, episode items and their ids, films and their
// offers, the filters, days, weeks, spotlight, subtitle, notes and credits.
#include <set>

#include <gtest/gtest.h>

#include "ComingSoon/ComingSoonFeed.hpp"
#include "FeedFixtures.hpp"
#include "Platform/Defaults.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using namespace feedtest;
using Feed = ComingSoonFeed;
using Kind = TVmazeAiring::Kind;
using Access = StreamingAvailabilityAccess;

const std::string followNote = "Follow a show in Settings \u25B8 Watching and its episodes appear here.";
const std::string keyNote =
    "Film arrivals appear once a Streaming Availability key is saved in Settings \u25B8 Watching on a computer.";

TEST(ComingSoonFeedBuilder, AnAbsentSnapshotIsAnEmptyOneAtNow) {
    Feed absent = build(std::nullopt);
    EXPECT_EQ(absent.title, "Coming Soon");
    EXPECT_EQ(absent.today.raw, "2026-01-05");
    EXPECT_EQ(absent.end.raw, "2026-02-05");
    EXPECT_TRUE(absent.days.empty());
    EXPECT_TRUE(absent.shows.empty());
    EXPECT_TRUE(absent.films.empty());
    EXPECT_TRUE(absent.isEmpty());
    EXPECT_FALSE(absent.spotlight);
    EXPECT_EQ(absent.episodeCount, 0);
    EXPECT_EQ(absent.filmCount, 0);
    ASSERT_EQ(absent.weeks.size(), 5u);
    for (const auto& week : absent.weeks) EXPECT_FALSE(week.hasAnything());
    EXPECT_EQ(absent.subtitle, "Jan 5 to Feb 5, 0 shows you follow");
    EXPECT_EQ(absent.notes, (std::vector<std::string>{followNote, keyNote}));
    EXPECT_TRUE(absent.credits.empty());

    // A present empty snapshot is the same feed until it is more than six
    // hours old.
    Feed fresh = build(snapshot({}, {}, std::nullopt, mondayJan5 - 21600));
    EXPECT_EQ(fresh.subtitle, absent.subtitle);
    EXPECT_EQ(fresh.notes, absent.notes);
    EXPECT_EQ(fresh.weeks, absent.weeks);
    Feed stale = build(snapshot({}, {}, std::nullopt, mondayJan5 - 21601));
    EXPECT_EQ(stale.notes, (std::vector<std::string>{followNote, keyNote, "Schedule as of Jan 5, 8:59am."}));
}

TEST(ComingSoonFeedBuilder, FetchedArrivalsWithNoFilmInTheWindow) {
    // Only a rental, and a film long gone: nothing arrives, but the list was fetched.
    auto arrivals = {arrival("Rented", 1, "apple", static_cast<std::int64_t>(mondayJan5 + day), Access::rent),
                     arrival("Gone", 2, "netflix", static_cast<std::int64_t>(mondayJan5 - 40 * day))};
    Feed fetched = build(snapshot({}, arrivals, mondayJan5 - 172800));
    EXPECT_EQ(fetched.subtitle, "Jan 5 to Feb 5, 0 shows you follow, 0 films arriving");
    EXPECT_EQ(fetched.notes, std::vector<std::string>{followNote});
    ASSERT_EQ(fetched.credits.size(), 1u);
    EXPECT_EQ(fetched.credits[0], (Feed::Credit{"Streaming availability by", "Movie of the Night",
                                                "https://www.movieofthenight.com/about/api"}));

    Feed older = build(snapshot({}, {}, mondayJan5 - 172801));
    EXPECT_EQ(older.notes, (std::vector<std::string>{followNote, "Film arrivals as of Jan 3."}));
    EXPECT_TRUE(older.credits.empty());
}

TEST(ComingSoonFeedBuilder, TheWindowRunsFromTodayToThirtyOneDaysOn) {
    // New York: today is Monday Jan 5 from 05:00 UTC, and it is 10:00 there.
    auto s = snapshot({show(1, "Edges", {
        airing(1, 1, "2026-02-05"),                                   // on `end`: listed
        airing(1, 2, "2026-02-06"),                                   // the day after: not
        airing(1, 3, "2026-01-05", "2026-01-05T03:00:00Z"),           // yesterday evening in New York
        airing(1, 4, "2026-01-05"),                                   // today, no time: out
        airing(1, 5, "2026-01-05", "2026-01-05T20:00:00Z"),           // 3pm today: not yet
        airing(1, 6, "2026-02-06", "2026-02-06T04:59:59Z"),           // 23:59:59 on `end`
        airing(1, 7, "2026-02-06", "2026-02-06T05:00:00Z"),           // midnight after `end`
        airing(1, 8, "2025-02-30"),                                   // no such day
        airing(1, 9, std::nullopt),                                   // no date at all
    })});
    Feed feed = build(s, "America/New_York");
    EXPECT_EQ(feed.end.raw, "2026-02-05");
    EXPECT_EQ(ids(allEpisodes(feed)), (std::vector<std::string>{"1-S1E4", "1-S1E5", "1-S1E1", "1-S1E6"}));
    EXPECT_EQ(days(feed.days), (std::vector<std::string>{"2026-01-05", "2026-02-05"}));
    const Feed::Day& today = feed.days.front();
    EXPECT_TRUE(today.isToday);
    EXPECT_EQ(today.heading, "Today, Monday, Jan 5");
    EXPECT_TRUE(today.episodes[0].aired);
    EXPECT_FALSE(today.episodes[1].aired);
    EXPECT_EQ(today.episodes[1].timeText, "3pm ET");

    Feed atThree = build(s, "America/New_York", ComingSoonFilter::everything, mondayJan5 + 5 * 3600);
    EXPECT_TRUE(atThree.days.front().episodes[1].aired);
}

TEST(ComingSoonFeedBuilder, EpisodeItemsAndTheirIds) {
    auto s = snapshot({show(1399, "Thrones", {
        airing(8, 3, "2026-01-12", "2026-01-13T02:00:00Z", "The Long Night", Kind::broadcast, "HBO", "US"),
        airing(0, std::nullopt, "2026-01-10", std::nullopt, "Behind the Scenes", Kind::broadcast, "HBO"),
        airing(8, 3, "2026-01-20", std::nullopt, "A repeat"),  // the same id again: dropped
        airing(9, 1, "2026-01-14", "2026-01-14T13:00:00Z", "TBA", Kind::streaming, "Max"),
        airing(0, 1, "2026-01-15", std::nullopt, "Episode 1"),  // season 0 episode 1
    }, "Max")});
    QueueState queue;
    EpisodeProgress& progress = queue.progress[1399];
    progress.tmdbTVID = 1399;
    progress.ticks[{8, 3}] = {true, {}};
    progress.ticks[{0, 1}] = {true, {}};
    Feed feed = build(s, "America/New_York", ComingSoonFilter::everything, mondayJan5, queue);

    auto items = allEpisodes(feed);
    ASSERT_EQ(ids(items), (std::vector<std::string>{"1399-S0-special-2026-01-10-Behind the Scenes", "1399-S8E3",
                                                    "1399-S9E1", "1399-S0E1"}));
    const auto& special = items[0];
    EXPECT_FALSE(special.key);
    EXPECT_EQ(special.code, "S0 Special");
    EXPECT_EQ(special.title, "Behind the Scenes");
    EXPECT_FALSE(special.isPremiere);
    EXPECT_FALSE(special.seen);
    EXPECT_FALSE(special.instant);
    EXPECT_FALSE(special.timeText);
    EXPECT_EQ(special.whereText, "Broadcast on HBO, streaming on Max");

    // A broadcast carries its time in the where text, a stream in the when text.
    const auto& broadcast = items[1];
    EXPECT_EQ(broadcast.key, (EpisodeKey{8, 3}));
    EXPECT_EQ(broadcast.day.raw, "2026-01-12");
    EXPECT_EQ(broadcast.title, "The Long Night");
    EXPECT_EQ(broadcast.timeText, "9pm ET");
    EXPECT_TRUE(broadcast.isBroadcast);
    EXPECT_EQ(broadcast.outlet, "HBO");
    EXPECT_EQ(broadcast.whereText, "Broadcast on HBO at 9pm ET, streaming on Max");
    EXPECT_EQ(broadcast.whenText, "Monday, Jan 12");
    EXPECT_TRUE(broadcast.seen);
    EXPECT_EQ(broadcast.showName, "Thrones");
    EXPECT_EQ(broadcast.posterPath, "/p1399.jpg");

    const auto& premiere = items[2];
    EXPECT_TRUE(premiere.isPremiere);
    EXPECT_FALSE(premiere.title);
    EXPECT_EQ(premiere.whereText, "Streaming on Max");
    EXPECT_EQ(premiere.whenText, "Wednesday, Jan 14, 8am ET");
    EXPECT_FALSE(premiere.seen);

    EXPECT_FALSE(items[3].isPremiere);
    EXPECT_TRUE(items[3].seen);  // a numbered season 0 episode can be seen
}

TEST(ComingSoonFeedBuilder, FilmsGroupByFilmAndDayWithOneOfferPerService) {
    const std::int64_t jan15 = 1768478400;  // 12:00 UTC
    const std::int64_t jan10At2 = 1768010400;  // 02:00 UTC: the evening before in New York
    auto solaris = arrival("Solaris", std::nullopt, "netflix", jan15);
    solaris.showID = "82811";
    auto dune = arrival("Dune", 603, "netflix", jan15);
    dune.posterURL = "https://img.example/dune.jpg";
    auto dunePrime = arrival("Dune", 603, "prime", jan15 + 3600);
    dunePrime.link = "javascript:alert(1)";
    auto stranger = arrival("Dune", 603, "hbo", jan15 + 60, Access::addon);
    auto again = arrival("Dune", 603, "netflix", jan15 + 7200);
    again.link = "https://elsewhere.example/";
    auto bad = arrival("Bad", 9, "netflix", jan15);
    bad.posterURL = "javascript:alert(1)";
    auto arrivals = std::vector{
        arrival("Beta", 2, "netflix", jan15 + 60), dune, stranger, dunePrime, again, solaris,
        arrival("alpha", 1, "netflix", jan15 + 120), arrival("Rented", 4, "apple", jan15, Access::rent),
        arrival("Bought", 5, "apple", jan15, Access::buy), arrival("Late", 6, "netflix", jan10At2), bad,
        arrival("Today", 7, "netflix", static_cast<std::int64_t>(mondayJan5)),
        arrival("Far", 8, "netflix", static_cast<std::int64_t>(9e18)),
        arrival("Early", 10, "netflix", static_cast<std::int64_t>(-9e18)),
        arrival("Past9999", 11, "netflix", 253402300800),
    };
    QueueState queue;
    queue.films[603] = QueueFilm{603, {}, true, false};
    queue.films[1] = QueueFilm{1, {}, false, true};
    Feed feed = build(snapshot({}, arrivals), "UTC", ComingSoonFilter::everything, mondayJan5, queue);

    EXPECT_EQ(ids(feed.films), (std::vector<std::string>{"film-tmdb7-2026-01-05", "film-tmdb6-2026-01-09",
                                                         "film-tmdb1-2026-01-15", "film-tmdb9-2026-01-15",
                                                         "film-tmdb2-2026-01-15", "film-tmdb603-2026-01-15",
                                                         "film-sa82811-2026-01-15"}));
    EXPECT_EQ(feed.filmCount, 7);
    const Feed::FilmItem& d = *std::find_if(feed.films.begin(), feed.films.end(),
                                            [](const auto& f) { return f.tmdbMovieID == 603; });
    ASSERT_EQ(d.offers.size(), 2u);
    EXPECT_EQ(d.offers[0], (Feed::Offer{"netflix", "Netflix", "netflix", "Included with Netflix",
                                        "https://www.netflix.example/title/sDune"}));
    EXPECT_EQ(d.offers[1].serviceID, "prime");
    EXPECT_FALSE(d.offers[1].link);
    EXPECT_EQ(d.accessLabel(), "Included with Netflix");
    EXPECT_EQ(d.posterURL, "https://img.example/dune.jpg");
    EXPECT_TRUE(d.inQueue);
    EXPECT_FALSE(d.watched);
    EXPECT_EQ(d.whenText, "Arrives Thursday, Jan 15");
    EXPECT_EQ(d.links.size(), 4u);  // IMDb, Rotten Tomatoes, Letterboxd, Trakt
    EXPECT_FALSE(feed.films[3].posterURL);  // no web address

    const Feed::FilmItem& sa = feed.films.back();
    EXPECT_FALSE(sa.canQueue());
    EXPECT_FALSE(sa.inQueue);
    EXPECT_FALSE(sa.watched);
    EXPECT_TRUE(feed.films[2].watched);

    const Feed::Day& today = feed.days.front();
    EXPECT_TRUE(today.isToday);
    EXPECT_EQ(today.heading, "Today, Monday, Jan 5");
    EXPECT_EQ(today.summary, "1 film");
    EXPECT_EQ(today.films.front().whenText, "Arrives Monday, Jan 5");
    EXPECT_EQ(feed.day(DayKey(2026, 1, 15))->summary, "5 films");
    EXPECT_EQ(feed.subtitle, "Jan 5 to Feb 5, 0 shows you follow, 7 films arriving");

    // Under the hook the 02:00 arrival keeps its own day.
    Feed screenDays = build(snapshot({}, arrivals), "UTC", ComingSoonFilter::everything, mondayJan5, queue,
                            {.filmDayInScreenZone = true});
    EXPECT_EQ(screenDays.films[1].id, "film-tmdb6-2026-01-10");
}

ComingSoonSnapshot mixed() {
    auto s = snapshot({show(10, "Mixed", {airing(2, 1, "2026-01-07"), airing(2, 2, "2026-01-07", "2026-01-07T01:00:00Z")}),
                       show(11, "Quiet")},
                      {arrival("Film", 5, "netflix", 1767787200)},  // Jan 7 12:00 UTC
                      std::nullopt, mondayJan5 - 30000);
    s.shows[1].scheduleNote = "No dates announced";
    return s;
}

TEST(ComingSoonFeedBuilder, TheFilterDecidesWhatTheFeedShows) {
    const std::string schedule = "Schedule as of Jan 5, 6:40am.";
    const std::string quiet = "Quiet: No dates announced.";

    Feed everything = build(mixed());
    EXPECT_EQ(everything.episodeCount, 2);
    EXPECT_EQ(everything.filmCount, 1);
    EXPECT_EQ(everything.shows.size(), 2u);
    ASSERT_EQ(everything.days.size(), 1u);
    EXPECT_EQ(everything.days[0].summary, "2 episodes, 1 film");
    ASSERT_EQ(everything.days[0].entries.size(), 3u);
    EXPECT_TRUE(Feed::episodesPrecedeFilms(everything.days[0]));
    EXPECT_EQ(everything.subtitle, "Jan 5 to Feb 5, 2 shows you follow, 1 film arriving");
    EXPECT_EQ(everything.notes, (std::vector<std::string>{schedule, quiet}));
    EXPECT_EQ(everything.credits.size(), 3u);
    EXPECT_EQ(everything.credits[1], (Feed::Credit{"TV schedules from", "TVmaze", "https://www.tvmaze.com/"}));
    EXPECT_EQ(everything.credits[2],
              (Feed::Credit{"licensed", "CC BY-SA 4.0", "https://creativecommons.org/licenses/by-sa/4.0/"}));

    Feed episodes = build(mixed(), "UTC", ComingSoonFilter::episodes);
    EXPECT_TRUE(episodes.films.empty());
    EXPECT_EQ(episodes.filmCount, 0);
    EXPECT_EQ(episodes.days[0].summary, "2 episodes");
    EXPECT_EQ(episodes.subtitle, "Jan 5 to Feb 5, 2 shows you follow");
    EXPECT_EQ(episodes.notes, (std::vector<std::string>{schedule, quiet}));
    EXPECT_EQ(episodes.credits.size(), 2u);
    EXPECT_EQ(episodes.spotlight->id, "10-S2E1");  // a premiere

    Feed films = build(mixed(), "UTC", ComingSoonFilter::films);
    EXPECT_TRUE(films.shows.empty());
    EXPECT_TRUE(films.nextForYou.empty());
    EXPECT_FALSE(films.show(10));
    EXPECT_EQ(films.episodeCount, 0);
    EXPECT_FALSE(films.spotlight);
    EXPECT_EQ(films.days[0].summary, "1 film");
    EXPECT_EQ(films.subtitle, "Jan 5 to Feb 5, 1 film arriving");
    EXPECT_EQ(films.notes, (std::vector<std::string>{schedule, quiet}));
    ASSERT_EQ(films.credits.size(), 1u);
    EXPECT_EQ(films.credits[0].lead, "Streaming availability by");

    // The hook puts the films group first and leaves the lists alone.
    Feed first = build(mixed(), "UTC", ComingSoonFilter::everything, mondayJan5, {}, {.filmsFirst = true});
    EXPECT_TRUE(first.days[0].entries[0].filmItems());
    EXPECT_FALSE(Feed::episodesPrecedeFilms(first.days[0]));
    EXPECT_EQ(first.days[0].episodes, everything.days[0].episodes);
    EXPECT_EQ(first.days[0].films, everything.days[0].films);
}

TEST(ComingSoonFeedBuilder, TheSpotlightIsTheFirstUnairedPremiereElseTheFirstUnaired) {
    auto s = snapshot({show(1, "A", {airing(1, 4, "2026-01-05"), airing(1, 5, "2026-01-06")}),
                       show(2, "B", {airing(3, 1, "2026-01-09"), airing(2, 1, "2026-01-04")})});
    EXPECT_EQ(build(s).spotlight->id, "2-S3E1");
    s.shows[1].episodes.pop_back();
    s.shows[1].episodes.pop_back();
    EXPECT_EQ(build(s).spotlight->id, "1-S1E5");
    EXPECT_FALSE(build(s, "UTC", ComingSoonFilter::everything, mondayJan5 + 2 * day).spotlight);
}

// Names order by code points (capitals before small letters), and the
// spotlight takes the first of the feed's order: equal names by id.
TEST(ComingSoonFeedBuilder, EpisodeNamesOrderByCodePoints) {
    auto s = snapshot({show(7, "beta", {airing(1, 1, "2026-01-06")}), show(5, "Zeta", {airing(1, 1, "2026-01-06")}),
                       show(40, "Same", {airing(2, 1, "2026-01-06")}), show(300, "Same", {airing(1, 1, "2026-01-06")})});
    Feed feed = build(s);
    EXPECT_EQ(ids(feed.days[0].episodes), (std::vector<std::string>{"300-S1E1", "40-S2E1", "5-S1E1", "7-S1E1"}));
    EXPECT_EQ(feed.spotlight->id, "300-S1E1");
    s.shows[3].episodes[0].season = 3;  // 300-S3E1: after 40-S2E1 in the day, still first by id
    feed = build(s);
    EXPECT_EQ(ids(feed.days[0].episodes), (std::vector<std::string>{"40-S2E1", "300-S3E1", "5-S1E1", "7-S1E1"}));
    EXPECT_EQ(feed.spotlight->id, "300-S3E1");
}

TEST(ComingSoonFeedBuilder, EpisodesOrderByDayMomentNameAndId) {
    auto s = snapshot({show(2, "Zeta", {airing(1, 2, "2026-01-06", "2026-01-06T20:00:00Z"), airing(1, 1, "2026-01-06")}),
                       show(1, "Alpha", {airing(1, 9, "2026-01-06", "2026-01-06T20:00:00Z"), airing(1, 3, "2026-01-06"),
                                         airing(0, std::nullopt, "2026-01-06", std::nullopt, "Extra")}),
                       show(3, "Alpha", {airing(1, 1, "2026-01-06")})});
    Feed feed = build(s);
    // Untimed first; then by show name, season and number, so two shows of
    // one name interleave.
    EXPECT_EQ(ids(feed.days[0].episodes), (std::vector<std::string>{"1-S0-special-2026-01-06-Extra", "3-S1E1", "1-S1E3",
                                                                     "2-S1E1", "1-S1E9", "2-S1E2"}));
    // A show's own list runs specials (season 0) first among the untimed.
    EXPECT_EQ(ids(feed.show(1)->upcoming), (std::vector<std::string>{"1-S0-special-2026-01-06-Extra", "1-S1E3", "1-S1E9"}));
    // Shows are unique by their first TMDB id.
    s.shows.push_back(show(2, "Zeta again", {airing(5, 5, "2026-01-07")}));
    Feed again = build(s);
    EXPECT_EQ(again.shows.size(), 3u);
    EXPECT_EQ(again.episodeCount, 6);
    EXPECT_EQ(again.subtitle, "Jan 5 to Feb 5, 3 shows you follow");
}

struct WeekCase {
    const char* zone;
    double now;
    const char* today;
    std::size_t weeks;
    const char* thisWeekEnd;
    std::vector<std::string> labels;
};

TEST(ComingSoonFeedBuilder, WeeksStartOnTheCalendarsFirstWeekdayBeforeToday) {
    const double dst = 1772989200;  // 2026-03-08 13:00 in New York, the first day of summer time
    const std::vector<WeekCase> cases = {
        {"UTC", mondayJan5, "2026-01-05", 5, "2026-01-10",
         {"This week", "Week of Jan 11", "Week of Jan 18", "Week of Jan 25", "Week of Feb 1"}},
        {"UTC", mondayJan5 + 5 * day, "2026-01-10", 6, "2026-01-10",
         {"This week", "Week of Jan 11", "Week of Jan 18", "Week of Jan 25", "Week of Feb 1", "Week of Feb 8"}},
        {"UTC", mondayJan5 + 6 * day, "2026-01-11", 5, "2026-01-17",
         {"This week", "Week of Jan 18", "Week of Jan 25", "Week of Feb 1", "Week of Feb 8"}},
        {"UTC", mondayJan5 + 15 * day, "2026-01-20", 5, "2026-01-24",
         {"This week", "Week of Jan 25", "Week of Feb 1", "Week of Feb 8", "Week of Feb 15"}},
        {"America/New_York", dst, "2026-03-08", 5, "2026-03-14",
         {"This week", "Week of March 15", "Week of March 22", "Week of March 29", "Week of April 5"}},
        {"Europe/Berlin", dst + 21 * day, "2026-03-29", 5, "2026-04-04",
         {"This week", "Week of April 5", "Week of April 12", "Week of April 19", "Week of April 26"}},
        {"Pacific/Kiritimati", mondayJan5, "2026-01-06", 5, "2026-01-10",
         {"This week", "Week of Jan 11", "Week of Jan 18", "Week of Jan 25", "Week of Feb 1"}},
    };
    for (const WeekCase& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.today);
        // An episode every day of the window, and one on each side of it.
        std::vector<TVmazeAiring> daily;
        DayKey today = *DayKey::parse(c.today);
        auto calendar = zone(c.zone);
        for (int i = -1; i <= 32; ++i) daily.push_back(airing(1, i + 2, today.adding(i, calendar).raw));
        Feed feed = build(snapshot({show(1, "Daily", daily)}), c.zone, ComingSoonFilter::everything, c.now);
        EXPECT_EQ(feed.today.raw, c.today);
        EXPECT_EQ(feed.end, today.adding(31, calendar));
        ASSERT_EQ(feed.weeks.size(), c.weeks);
        std::vector<std::string> labels;
        for (const auto& week : feed.weeks) labels.push_back(week.label);
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(feed.thisWeekEnd.raw, c.thisWeekEnd);
        EXPECT_EQ(feed.weeks.front().start.weekday(calendar), 1);

        // Every cell is the day after the one before; the window's cells
        // hold their days and the others none.
        std::set<std::string> seen;
        DayKey expected = feed.weeks.front().start;
        int inWindow = 0;
        for (const auto& week : feed.weeks) {
            ASSERT_EQ(week.cells.size(), 7u);
            for (const auto& cell : week.cells) {
                EXPECT_EQ(cell.key, expected);
                EXPECT_TRUE(seen.insert(cell.key.raw).second);
                EXPECT_EQ(cell.inWindow, cell.key >= feed.today && cell.key <= feed.end);
                EXPECT_EQ(cell.day.has_value(), cell.inWindow);
                EXPECT_EQ(cell.isToday, cell.key == feed.today);
                inWindow += cell.inWindow;
                expected = expected.adding(1, calendar);
            }
        }
        EXPECT_EQ(inWindow, 32);
        EXPECT_EQ(feed.days.size(), 32u);
        EXPECT_EQ(feed.days.front().key, feed.today);
        EXPECT_EQ(feed.days.back().key, feed.end);
        for (const auto& d : feed.thisWeek) EXPECT_LE(d.key, feed.thisWeekEnd);
        for (const auto& d : feed.later) EXPECT_GT(d.key, feed.thisWeekEnd);
        EXPECT_EQ(feed.thisWeek.size() + feed.later.size(), feed.days.size());
    }
}

TEST(ComingSoonFeedBuilder, NotesComeInOrderAndCreditsFollowTheSettings) {
    auto s = snapshot({show(1, "A"), show(2, "B")}, {}, mondayJan5 - 3 * day, mondayJan5 - day);
    s.shows[0].scheduleNote = "Schedule unavailable";
    s.shows[1].scheduleNote = "Ended";
    Feed feed = build(s);
    EXPECT_EQ(feed.notes, (std::vector<std::string>{"Film arrivals as of Jan 2.", "Schedule as of Jan 4, 3pm.",
                                                    "A: Schedule unavailable.", "B: Ended."}));

    Defaults settings("comingsoon-feed-test", test::freshFolder("defaults"), Defaults::Mode::Memory);
    settings.set("orlen.tvmaze.site", "https://tv.example.org");
    settings.set("orlen.streamingavailability.site", "https://films.example.org");
    auto sources = ComingSoonSources::configured(settings, "de_DE");
    s.arrivals.push_back(arrival("X", 1, "netflix", 0));
    Feed configured(s, {}, ComingSoonFilter::everything, mondayJan5, zone("UTC"), {}, sources);
    ASSERT_EQ(configured.credits.size(), 3u);
    EXPECT_EQ(configured.credits[0].url, "https://films.example.org/about/api");
    EXPECT_EQ(configured.credits[1].url, "https://tv.example.org/");
    EXPECT_EQ(configured.credits[2].url, "https://creativecommons.org/licenses/by-sa/4.0/");
}

TEST(ComingSoonFeedBuilder, AShowWithFifteenThousandAiringsBuilds) {
    auto utc = zone("UTC");
    std::vector<std::string> cycle;
    for (int d = 0; d < 400; ++d) cycle.push_back(DayKey(2025, 1, 1).adding(d, utc).raw);
    std::vector<TVmazeAiring> many;
    for (int i = 0; i < 15000; ++i)
        many.push_back(airing(1 + i / 100, 1 + i % 100, cycle[i % 400], std::nullopt, "Episode " + std::to_string(i)));
    Feed feed = build(snapshot({show(1, "Long", many)}));
    // Days Jan 5 to Feb 5 2026 are days 369 to 399 of the 400-day cycle (plus
    // day 400 = day 0 falls out): each repeats 37 or 38 times.
    std::int64_t expected = 0;
    for (int i = 0; i < 15000; ++i) expected += (i % 400) >= 369;
    EXPECT_EQ(feed.episodeCount, expected);
    ASSERT_EQ(feed.shows.size(), 1u);
    EXPECT_EQ(feed.shows[0].nextText, "Next: S1 E1, out now");
    EXPECT_GT(feed.shows[0].unwatchedOut, 13000);
}

}  // namespace
}  // namespace orlen
