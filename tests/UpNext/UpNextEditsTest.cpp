// The film queue and episode edits of the Up Next store over a real ledger
// store, and the next-episode line of a followed show.
#include <gtest/gtest.h>

#include "MediaLedger/Ledger.hpp"
#include "ScheduleFakes.hpp"
#include "UpNext/EpisodeWhen.hpp"
#include "UpNextFixture.hpp"

namespace orlen::upnexttest {
namespace {

using ledgertest::seed;

// Used for both the expected date wording and the line under test, so the two texts are made in
// the same locale.
constexpr const char* kLocale = "en_US";

// The defaults give a streaming episode with no outlet or country. An episode without a number is
// named "Episode 0", but its number stays unset.
TVmazeAiring airing(std::int64_t season, std::optional<std::int64_t> number, std::optional<std::string> day,
                    TVmazeAiring::Kind kind = TVmazeAiring::Kind::streaming,
                    std::optional<std::string> outlet = std::nullopt,
                    std::optional<std::string> country = std::nullopt) {
    TVmazeAiring a;
    a.season = season;
    a.number = number;
    a.name = "Episode " + std::to_string(number.value_or(0));
    a.airDate = std::move(day);
    a.kind = kind;
    a.outlet = std::move(outlet);
    a.country = std::move(country);
    return a;
}

// No list and an empty list are different states here: nextLine has no line for the first, and
// ensureEpisodeLists treats the second as already fetched.
FollowedShow showWith(std::optional<std::vector<TVmazeAiring>> episodes, std::int64_t id = 7) {
    FollowedShow s;
    s.tmdbID = id;
    s.name = "Seven";
    s.channelID = "netflix";
    s.allEpisodes = std::move(episodes);
    return s;
}

// 2027-01-15 12:00 UTC: the dates below lie well before or after it.
constexpr double kNow = 1'800'000'000.0;

TEST(UpNextNextLine, TheEightRules) {
    using K = TVmazeAiring::Kind;
    Ledger ledger("device-a");
    // S1 E2 is the one episode seen. The next episode is looked for after it, so an unseen E1 does
    // not hold the line back: E1 and E2 give "Caught up", while E2 and E3 give E3.
    ledger.setEpisodeSeen(7, {1, 2}, true, 100);
    const QueueState queue = ledger.queue();
    const auto future = airing(1, 3, "2027-03-01", K::broadcast);
    // The expected wording comes from EpisodeWhen itself, so the cases check how the line is put
    // together and not how a date is spelled in the locale.
    const auto whenFuture = EpisodeWhen::when(*ScheduledEpisode::fromTVmaze(future), false, kNow, kLocale);
    const auto past = airing(1, 3, "2026-03-01", K::broadcast);
    const auto whenPast = EpisodeWhen::when(*ScheduledEpisode::fromTVmaze(past), true, kNow, kLocale);
    // If both dates read the same, the aired and the coming broadcast cases could not show which
    // date was used.
    ASSERT_NE(whenFuture, whenPast);

    // An unset line means that nothing is shown, which differs from "Caught up". A list of
    // unnumbered specials gives the former, but numbered episodes in season 0 are enough for the
    // latter.
    struct Case {
        const char* name;
        std::optional<std::vector<TVmazeAiring>> episodes;
        std::optional<std::string> line;
    } cases[] = {
        {"no list", std::nullopt, std::nullopt},
        {"only specials without numbers", std::vector{airing(0, std::nullopt, "2026-01-01")}, std::nullopt},
        {"numbered only in season 0", std::vector{airing(0, 1, "2026-01-01"), airing(0, 2, "2026-02-01")},
         "Caught up"},
        {"everything seen", std::vector{airing(1, 1, "2026-01-01"), airing(1, 2, "2026-01-08")}, "Caught up"},
        {"not dated", std::vector{airing(1, 2, "2026-01-01"), airing(1, 3, std::nullopt)},
         "Next: S1 E3, not dated yet"},
        {"streaming, aired", std::vector{airing(1, 2, "2026-01-01"), airing(1, 3, "2026-01-08")},
         "Next: S1 E3, out now"},
        {"streaming, coming", std::vector{airing(1, 3, "2027-03-01")}, "Next: S1 E3, " + whenFuture},
        {"broadcast with outlet and country",
         std::vector{airing(1, 3, "2027-03-01", K::broadcast, "NHK", "JP")}, "Next: S1 E3, " + whenFuture + " on NHK (JP)"},
        {"broadcast with an outlet only", std::vector{airing(1, 3, "2027-03-01", K::broadcast, "NHK")},
         "Next: S1 E3, " + whenFuture + " on NHK"},
        {"broadcast with a country only",
         std::vector{airing(1, 3, "2027-03-01", K::broadcast, std::nullopt, "JP")},
         "Next: S1 E3, " + whenFuture + " on (JP)"},
        {"broadcast with neither", std::vector{future}, "Next: S1 E3, " + whenFuture + " on broadcast TV"},
        {"broadcast keeps its date wording once aired", std::vector{past},
         "Next: S1 E3, " + whenPast + " on broadcast TV"},
    };
    for (const auto& c : cases) {
        // The case name is printed on failure, as the loop would otherwise not tell which row
        // broke.
        EXPECT_EQ(UpNextLedgerStore::nextLine(showWith(c.episodes), queue, kNow, kLocale), c.line) << c.name;
    }
    // Nothing seen: the first regular episode.
    EXPECT_EQ(UpNextLedgerStore::nextLine(showWith(std::vector{airing(0, 1, "2026-01-01"), airing(1, 1, std::nullopt)}),
                                          QueueState(), kNow, kLocale),
              "Next: S1 E1, not dated yet");
}

TEST(UpNextFilmYear, SignedWholeDecimalsOnly) {
    // The whole text must be one number: a leading space, a trailing letter, a lone sign or a hex
    // prefix gives no year. The twenty nines do not fit in 64 bits and give no year either, rather
    // than a clipped one.
    struct Case {
        std::optional<std::string> text;
        std::optional<std::int64_t> year;
    } cases[] = {
        {"2019", 2019}, {"+2019", 2019}, {"-44", -44}, {"", std::nullopt},     {std::nullopt, std::nullopt},
        {"19x", std::nullopt}, {" 2019", std::nullopt}, {"+", std::nullopt}, {"0x7E3", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(UpNextLedgerStore::filmYear(c.text), c.year) << c.text.value_or("<none>");
}

class UpNextEditsTest : public UpNextFixture {
protected:
    // Counting the ledger's operations shows whether an edit minted something, even where the
    // resulting queue looks the same.
    std::size_t ops() const { return ledger->ledger().ops().size(); }
    // The pointer leads into the store's current queue, so the tests look a film up anew instead
    // of keeping it across edits. An id that is not there gives nullptr, not a new entry.
    const QueueFilm* film(const UpNextLedgerStore& store, std::int64_t id) {
        auto found = store.queue->films.find(id);
        return found == store.queue->films.end() ? nullptr : &found->second;
    }
    static StreamingAvailabilityArrival arrival(std::optional<std::int64_t> tmdb) {
        StreamingAvailabilityArrival a;
        a.showID = "s1";
        a.title = "Arrival Film";
        a.year = 2024;
        a.tmdbMovieID = tmdb;
        a.serviceID = "netflix";
        a.serviceName = "Netflix";
        return a;
    }
};

TEST_F(UpNextEditsTest, FilmsFromArrivalsAndSearchResultsGoToTheQueue) {
    madeWithoutOlderFiles();
    auto store = makeStore();

    const auto before = ops();
    store->addFilm(arrival(std::nullopt));
    EXPECT_EQ(ops(), before) << "an arrival without a TMDB id is not queued";

    store->addFilm(arrival(603));
    const auto once = ops();
    store->addFilm(arrival(603));
    // Adding the film again is not swallowed as a duplicate: it gives new operations, while the
    // queue below still lists the film once.
    EXPECT_GT(ops(), once) << "queueing again mints again";
    ASSERT_TRUE(film(*store, 603));
    EXPECT_EQ(film(*store, 603)->seed, FilmSeed("Arrival Film", 2024, std::nullopt, "arrival"));
    std::size_t listed = 0;
    // The comparison adds 1 for a match and 0 otherwise, so this counts the entries with that id.
    for (const auto& f : store->queue->queuedFilms()) listed += f.tmdbMovieID == 603;
    EXPECT_EQ(listed, 1u);

    // An unreadable year does not refuse the film. It is queued with no year, by the same rules as
    // filmYear: "2019" is stored as 2019, "19x" as none.
    struct Case {
        std::int64_t id;
        std::optional<std::string> year;
        std::optional<std::int64_t> stored;
    } cases[] = {{11, "2019", 2019}, {12, "", std::nullopt}, {13, "19x", std::nullopt}};
    for (const auto& c : cases) {
        Film f;
        f.title = "Search " + std::to_string(c.id);
        f.year = c.year;
        f.tmdbID = c.id;
        f.posterPath = "/p.jpg";
        EXPECT_TRUE(store->addFilm(f));
        ASSERT_TRUE(film(*store, c.id));
        EXPECT_EQ(film(*store, c.id)->seed, FilmSeed(f.title, c.stored, "/p.jpg", "search"));
    }
    Film refused;
    refused.title = "No id";
    EXPECT_FALSE(store->addFilm(refused));
    EXPECT_FALSE(film(*store, 0));
}

TEST_F(UpNextEditsTest, MarkingEarlierEpisodesSeen) {
    madeWithoutOlderFiles();
    ASSERT_TRUE(ledger->follow(7, seed("Seven")));
    auto store = makeStore();
    // The list holds a special, S0 E1, before the regular episodes, to show that it is not swept
    // up with them.
    auto show = showWith(std::vector{airing(0, 1, "2026-01-01"), airing(1, 1, "2026-01-01"), airing(1, 2, "2026-01-08"),
                                     airing(2, 1, "2026-02-01"), airing(2, 2, "2026-02-08")});

    const auto before = ops();
    // With nothing seen there is no point to count back from, so the ledger gets no operation.
    store->markEarlierSeen(show);
    EXPECT_EQ(ops(), before) << "nothing seen: nothing to mark";

    // S2 E1 becomes the point to count back from. Both episodes of season 1 are then marked, S2 E2
    // is later and stays unseen, and the special stays unseen although season 0 sorts first.
    ASSERT_TRUE(store->setEpisodeSeen(7, {2, 1}, true));
    store->markEarlierSeen(show);
    const auto progress = store->queue->progressFor(7);
    EXPECT_TRUE(progress.isSeen({1, 1}));
    EXPECT_TRUE(progress.isSeen({1, 2}));
    EXPECT_FALSE(progress.isSeen({2, 2}));
    EXPECT_FALSE(progress.isSeen({0, 1}));
    // The special is unseen but does not count as an earlier gap, otherwise this would not be
    // empty.
    EXPECT_TRUE(store->queue->progressFor(7).earlierUnseen(show.episodeKeys()).empty());
}

TEST_F(UpNextEditsTest, OnlyShowsWithoutAnEpisodeListAreRefreshed) {
    ScheduleFakes fakes;
    // The fakes go in before the store is made, so that its requests reach them and can be
    // counted.
    clients = fakes.clients();
    madeWithoutOlderFiles();
    auto one = showWith(std::vector{airing(1, 1, "2026-01-01")}, 1);
    // An empty list still counts as a list, so this show must not cause a request.
    auto two = showWith(std::vector<TVmazeAiring>{}, 2);
    ASSERT_TRUE(ledger->follow(1, seed("One")));
    ASSERT_TRUE(ledger->follow(2, seed("Two")));
    write(showsFile(), ShowsFile::encode({one, two}));
    auto store = makeStore();
    // Makes sure that the zero requests below do not come from a store that failed to load the
    // shows.
    ASSERT_EQ(store->shows->size(), 2u);

    store->ensureEpisodeLists();
    EXPECT_FALSE(store->refreshing.get());
    EXPECT_EQ(fakes.tmdb.count() + fakes.tvmaze.count(), 0u);

    // This is a copy, so the change reaches the store by way of the file and a reopening. Show 2
    // goes from an empty list to none.
    auto list = store->shows.get();
    list[1].allEpisodes.reset();
    write(showsFile(), ShowsFile::encode(list));
    // The old store is gone before the new one opens over the same files.
    store.reset();
    store = makeStore();
    store->ensureEpisodeLists();
    // Waits for a first request before waiting for the refresh to end, so the loop below has
    // something to check.
    ASSERT_TRUE(fakes.tmdb.waitForRequests(1));
    ASSERT_TRUE(MainQueue::runUntil([&] { return !store->refreshing.get(); }, 30));
    // Show 1 still has its list, so the TMDB requests must concern show 2.
    for (const auto& request : fakes.tmdb.requests()) EXPECT_NE(request.path.find("/2"), std::string::npos) << request.path;
}

}  // namespace
}  // namespace orlen::upnexttest
