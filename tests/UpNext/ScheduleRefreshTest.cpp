// The schedule refresh of the Up Next store over a real ledger store against
// loopback TMDB and TVmaze services: what a refresh fills in, what each
// failure leaves and says, refreshes asked for while one runs, and when a
// show is due.
#include <gtest/gtest.h>

#include "ScheduleFakes.hpp"
#include "UpNext/ScheduleRefresh.hpp"
#include "UpNextFixture.hpp"
#include "support/LoopWaits.hpp"

namespace orlen::upnexttest {
namespace {

using ledgertest::seed;
using test::FakeReply;

// Drives the store's refresh from end to end: SetUp prepares the fake services, the clients and
// three follows in the ledger, and started builds the store and waits out the refresh that this
// sets off. A test then changes a route or moves the fixture's clock, asks for another refresh,
// settles, and reads the published shows again. Routes, clients and follows must be in place
// before the store is made, since its first refresh uses them at once. Time stands at kStart until
// a test advances it, which is why stamps can be compared exactly.
class ScheduleRefreshTest : public UpNextFixture {
protected:
    ScheduleFakes fakes;

    // Three followed shows: one TMDB calls returning (TVmaze says ended), one
    // with no TMDB status and an empty episode list (TVmaze says ended), one
    // TVmaze does not list.
    void SetUp() override {
        // The dates lie 10 days back and 5, 3 and 100 days ahead of kStart. The special in 3 days
        // is listed after the episode in 5, so the stored airings must be sorted and not just
        // copied.
        const std::string episodes = "[" + ScheduleFakes::episode(1, 1, kStart, -10) + "," +
                                     ScheduleFakes::episode(1, 2, kStart, 5) + "," +
                                     ScheduleFakes::episode(0, std::nullopt, kStart, 3) + "," +
                                     ScheduleFakes::episode(1, 3, kStart, 100) + "]";
        fakes.tmdbShow(1399, "Thrones", R"(,"status":"Returning Series","poster_path":"/t.jpg")", "tt0944947");
        fakes.tmdbShow(1400, "Quiet", "", "tt1400");
        fakes.tmdbShow(1401, "Gone", R"(,"status":"Ended")", "tt1401");
        fakes.tvmazeShow(82, "Thrones", "Ended", episodes, "tt0944947");
        fakes.tvmazeShow(83, "Quiet", "Ended", "[]");
        // This route answers by IMDb id and skips the pace count of the fakes, so look-ups do not
        // use up the calls allowed to the show routes. An id other than the two named leads to
        // show 83.
        fakes.tvmaze.route("/lookup/shows", [this](const test::FakeRequest& r, std::size_t) {
            const auto imdb = r.param("imdb").value_or("");
            if (imdb == "tt1401") return FakeReply::withStatus(404);
            const std::string id = imdb == "tt0944947" ? "82" : "83";
            return FakeReply::withStatus(301, {{"Location", fakes.tvmaze.origin() + "/shows/" + id}});
        });
        clients = fakes.clients();
        madeWithoutOlderFiles();
        for (auto [id, name] : {std::pair{1399, "Thrones"}, {1400, "Quiet"}, {1401, "Gone"}})
            ASSERT_TRUE(ledger->follow(id, seed(name)));
    }
    // The store; the shows that arrive from the ledger start its first refresh.
    std::unique_ptr<UpNextLedgerStore> started() {
        // The refresh is expected to be running as soon as the store exists, without a call to
        // refresh.
        auto store = makeStore();
        EXPECT_TRUE(store->refreshing.get());
        settle(*store);
        return store;
    }
    // Waits for the current refresh to end. A failed assertion here leaves only this function, so
    // the test goes on. With a second refresh queued, it may return in the gap between the two.
    static void settle(UpNextLedgerStore& store) {
        ASSERT_TRUE(test::pollFor([&] { return !store.refreshing.get(); }));
    }
    // The reference points into the store's published list, so look the show up again after a
    // refresh instead of keeping it. An unknown id throws, which fails the test.
    static const FollowedShow& show(const UpNextLedgerStore& store, std::int64_t id) {
        for (const auto& s : store.shows.get())
            if (s.tmdbID == id) return s;
        throw std::runtime_error("not listed");
    }
};

TEST_F(ScheduleRefreshTest, AFollowGetsItsTMDBDataAndTVmazeSchedule) {
    auto store = started();
    EXPECT_EQ(store->problem.get(), std::nullopt);
    EXPECT_EQ(store->lastRefresh.get(), kStart);
    EXPECT_TRUE(store->usesTVmaze());

    const FollowedShow& thrones = show(*store, 1399);
    EXPECT_EQ(thrones.status, "Returning Series");  // TVmaze's "Ended" never overrides TMDB
    EXPECT_EQ(thrones.posterPath, "/t.jpg");
    EXPECT_EQ(thrones.refreshedAt, kStart);
    EXPECT_EQ(thrones.tvmazeID, 82);
    EXPECT_EQ(thrones.imdbID, "tt0944947");
    EXPECT_EQ(thrones.scheduleOKAt, kStart);
    EXPECT_EQ(thrones.scheduleTriedAt, kStart);
    EXPECT_EQ(thrones.scheduleNote, std::nullopt);
    ASSERT_TRUE(thrones.airings);
    ASSERT_EQ(thrones.airings->size(), 2u);  // the special in 3 days, E2 in 5; not E3 in 100
    EXPECT_EQ(thrones.airings->at(0).number, std::nullopt);
    EXPECT_EQ(thrones.airings->at(1).number, 2);
    ASSERT_TRUE(thrones.lastAiring);
    // The episode aired ten days ago is kept apart from the coming airings, as the last one.
    EXPECT_EQ(thrones.lastAiring->number, 1);
    ASSERT_TRUE(thrones.allEpisodes);
    // The full list keeps all four, including the episode 100 days out that the airings leave out.
    EXPECT_EQ(thrones.allEpisodes->size(), 4u);

    const FollowedShow& quiet = show(*store, 1400);
    EXPECT_EQ(quiet.status, "Ended");  // TMDB had none
    EXPECT_EQ(quiet.tvmazeID, 83);
    // An empty answer leaves the list unset instead of storing an empty one.
    EXPECT_EQ(quiet.allEpisodes, std::nullopt);

    const FollowedShow& gone = show(*store, 1401);
    EXPECT_EQ(gone.scheduleNote, ScheduleRefresh::notListedNote);
    EXPECT_EQ(gone.tvmazeID, std::nullopt);
    EXPECT_EQ(gone.scheduleOKAt, std::nullopt);
    // The attempt is recorded although it brought no schedule: tried is set while OK stays empty,
    // so the next try is held back for an hour but the show remains due after that.
    EXPECT_EQ(gone.scheduleTriedAt, kStart);
    // The refresh also saves: the file decodes to exactly the published list.
    EXPECT_EQ(ShowsFile::decode(read(showsFile())), store->shows.get());
}

TEST_F(ScheduleRefreshTest, AnEmptyEpisodeListKeepsTheOldOne) {
    auto store = started();
    fakes.tvmazeShow(82, "Thrones", "Running", "[]");
    store->refresh(std::vector<std::int64_t>{1399});
    settle(*store);
    ASSERT_TRUE(show(*store, 1399).allEpisodes);
    // The four episodes of the first refresh survive an answer that lists none.
    EXPECT_EQ(show(*store, 1399).allEpisodes->size(), 4u);
}

TEST_F(ScheduleRefreshTest, TVmazeFailuresKeepTheLastDatesAndAreCounted) {
    // These calls come faster than TVmaze's pace; the client's pacing is not
    // what this test is about.
    fakes.callsPerTenSeconds = 100;
    auto store = started();
    // A copy, not a reference, so it still holds the first refresh's dates when compared after the
    // later ones.
    const auto airings = show(*store, 1399).airings;
    // Moves the clock so that a stamp left alone, kStart, differs from one written by the coming
    // refreshes, kStart + 600.
    time->advance(600);

    struct Case {
        std::vector<std::string> failing;  // TVmaze shows answering 500
        std::optional<std::string> problem;
    } cases[] = {
        {{"/shows/83"}, "1 show could not be refreshed."},
        {{"/shows/82", "/shows/83"}, "2 shows could not be refreshed."},
    };
    for (const auto& c : cases) {
        // Routes stay replaced from one case to the next, so show 83 fails in both and 1400 can be
        // checked each time.
        for (const auto& path : c.failing) fakes.tvmazeRoute(path, FakeReply::withStatus(500));
        store->refresh();
        settle(*store);
        // Show 1401 is refreshed as well, and its 404 look-up is not counted: not being listed is
        // an answer, not a failure.
        EXPECT_EQ(store->problem.get(), c.problem);
        EXPECT_EQ(show(*store, 1400).scheduleNote, ScheduleRefresh::failedNote);
        EXPECT_EQ(show(*store, 1400).scheduleOKAt, kStart);
    }
    // TVmaze gone altogether: every show fails, the old dates stay.
    fakes.tvmaze.stop();
    store->refresh();
    settle(*store);
    // When no show gets through to TVmaze, the problem names the service instead of counting three
    // failed shows.
    EXPECT_EQ(store->problem.get(), ScheduleRefresh::unreachableProblem);
    EXPECT_EQ(show(*store, 1399).airings, airings);
    EXPECT_EQ(show(*store, 1399).scheduleNote, ScheduleRefresh::failedNote);
    EXPECT_EQ(show(*store, 1399).scheduleTriedAt, kStart + 600);
    EXPECT_EQ(show(*store, 1399).refreshedAt, kStart + 600);  // TMDB answered
}

TEST_F(ScheduleRefreshTest, WithoutAWorkingTMDBKeyTheProblemAsksForIt) {
    auto store = started();
    // No key: the shows TVmaze knows by its id are refreshed, yet the key is asked for.
    fakes.withKey = false;
    // Both shows got their TVmaze id from the first refresh, so their schedules need no look-up
    // through TMDB. 1401 has no such id and is left out.
    store->refresh(std::vector<std::int64_t>{1399, 1400});
    settle(*store);
    EXPECT_EQ(store->problem.get(), ScheduleRefresh::noKeyProblem);
    EXPECT_EQ(show(*store, 1399).scheduleNote, std::nullopt);

    // A key TMDB refuses on every call reads the same, not as all well.
    fakes.withKey = true;
    // Both the series and the external ids routes must refuse, so that no TMDB call succeeds
    // during the refresh.
    for (auto id : {"1399", "1400", "1401"}) {
        fakes.tmdb.route(std::string("/3/tv/") + id, FakeReply::withStatus(401));
        fakes.tmdb.route(std::string("/3/tv/") + id + "/external_ids", FakeReply::withStatus(401));
    }
    // A minute later, a rewritten stamp would read kStart + 60, so the unchanged kStart below
    // proves that the refused answer was not stored as a refresh.
    time->advance(60);
    store->refresh();
    settle(*store);
    EXPECT_EQ(store->problem.get(), ScheduleRefresh::noKeyProblem);
    EXPECT_EQ(show(*store, 1401).refreshedAt, kStart);  // TMDB's data as it was
}

TEST_F(ScheduleRefreshTest, ARefreshAskedForWhileOneRunsRunsAfterItsAnswers) {
    auto store = started();
    std::vector<bool> states;
    // Records each value as it is about to be set, so every start and end of a refresh is seen,
    // even one too short for polling to catch.
    store->refreshing.willSet.connect([&](const bool& v) { states.push_back(v); });
    // The first refresh has already sent requests; this count lets the test cut them off the list
    // of paths.
    const std::size_t before = fakes.tmdb.count();

    store->refresh();
    // Asked for while the first is still running, so it has to wait its turn and must be neither
    // lost nor merged.
    store->refresh(std::vector<std::int64_t>{1401});
    settle(*store);
    // The settle above may return between the two refreshes, when the flag is briefly false.
    // Waiting for four recorded changes makes sure the second has ended too.
    ASSERT_TRUE(test::pollFor([&] { return states.size() == 4 && !store->refreshing.get(); }));
    EXPECT_EQ(states, (std::vector<bool>{true, false, true, false}));
    auto paths = fakes.tmdbPaths();
    paths.erase(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(before));
    // 1399 and 1400 already have a TVmaze id and need one call each. 1401 has none, so its IMDb id
    // is asked for again every time. The last two paths are the queued refresh, for 1401 alone.
    EXPECT_EQ(paths, (std::vector<std::string>{"/3/tv/1399", "/3/tv/1400", "/3/tv/1401", "/3/tv/1401/external_ids",
                                               "/3/tv/1401", "/3/tv/1401/external_ids"}));
}

TEST_F(ScheduleRefreshTest, NothingSelectedTouchesNothingAndAnUnfollowedShowStaysGone) {
    auto store = started();
    const std::size_t before = fakes.tmdb.count();
    std::vector<bool> states;
    store->refreshing.willSet.connect([&](const bool& v) { states.push_back(v); });
    // An empty selection means no shows, unlike a call without an argument, which refreshes all of
    // them. An id that is not followed, 77, also selects nothing, and in neither case does the
    // flag change.
    store->refresh(std::vector<std::int64_t>{});
    store->refresh(std::vector<std::int64_t>{77});
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(fakes.tmdb.count(), before);

    // Unfollowed while its refresh runs: not brought back, not a failure.
    fakes.tvmazeRoute("/shows/83", FakeReply::withStatus(500));
    store->refresh();
    // The answers for 1400 arrive after it is gone. They must not put it back in the list, and its
    // 500 from TVmaze must not be counted as a problem.
    ASSERT_TRUE(store->unfollow(1400));
    settle(*store);
    EXPECT_EQ(ids(store->shows.get()), (std::vector<std::int64_t>{1399, 1401}));
    EXPECT_EQ(store->problem.get(), std::nullopt);
}

TEST(ScheduleRefreshRules, AShowIsDueWhenEitherSourceIsOldAndTheLastTryIsAnHourBack) {
    constexpr double now = 1'800'000'000.0, hour = 3600;
    // Either source more than 20 hours old makes a show due, unless the last try is an hour old or
    // less. With a schedule 21 hours old, no recorded try gives true and a try half an hour ago
    // gives false. A source never fetched counts as old.
    struct Case {
        std::optional<double> refreshed, scheduleOK, tried;
        bool due;
    } cases[] = {
        {now - 19 * hour, now - 21 * hour, std::nullopt, true},
        {now - 21 * hour, now - 19 * hour, now - 2 * hour, true},
        {now - 19 * hour, now - 19 * hour, std::nullopt, false},
        {now - 19 * hour, now - 21 * hour, now - 0.5 * hour, false},
        {now - 20 * hour, now - 20 * hour, std::nullopt, false},  // strict
        {now - 19 * hour, now - 21 * hour, now - hour, false},     // strict
        {std::nullopt, std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        FollowedShow s;
        s.refreshedAt = c.refreshed;
        s.scheduleOKAt = c.scheduleOK;
        s.scheduleTriedAt = c.tried;
        EXPECT_EQ(ScheduleRefresh::isDue(s, now), c.due)
            << c.refreshed.value_or(0) << " " << c.scheduleOK.value_or(0) << " " << c.tried.value_or(0);
    }
    EXPECT_EQ(UpNextLedgerStore::providerChannels().size(), 22u);
    EXPECT_EQ(UpNextLedgerStore::providerChannels().at(1796), "netflix");
}

TEST_F(ScheduleRefreshTest, TheStalenessCheckRefreshesEveryShowOnlyWhenOneIsDue) {
    auto store = started();
    ASSERT_TRUE(store->unfollow(1401));  // never on TVmaze: always due
    // At 19 hours both sources are still fresh enough, so the check does nothing. Two more hours
    // make 21, past the limit of 20, and the refresh starts.
    time->advance(19 * 3600);
    store->refreshIfStale();
    EXPECT_FALSE(store->refreshing.get());
    time->advance(2 * 3600);
    store->refreshIfStale();
    EXPECT_TRUE(store->refreshing.get());
    settle(*store);
}

TEST_F(ScheduleRefreshTest, TheQueueIsRepublishedAndTheShowsSavedOnlyWhenAMarkMoved) {
    auto store = started();
    int published = 0;
    store->queue.willSet.connect([&](const QueueState&) { ++published; });
    // With the file removed, its return is the proof of a save, and its absence the proof that
    // nothing was written.
    fs::remove(showsFile());
    store->refreshQueue();
    // The queue is published even when nothing changed; only the saving depends on a moved mark.
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(fs::exists(showsFile()));

    // The mark is made in the ledger, behind the store's back, so the store learns of it only
    // through refreshQueue.
    ASSERT_TRUE(ledger->setEpisodeSeen(1399, EpisodeKey{1, 2}, true));
    store->refreshQueue();
    EXPECT_EQ(published, 2);
    EXPECT_EQ(show(*store, 1399).lastSeenSeason, 1);
    EXPECT_EQ(show(*store, 1399).lastSeenEpisode, 2);
    EXPECT_EQ(ShowsFile::decode(read(showsFile())), store->shows.get());
}

TEST_F(ScheduleRefreshTest, FixturesRefreshNothing) {
    // A fixtures run has to work with no ledger at all, so it is dropped before the store is made.
    ledger.reset();
    auto store = makeStore(UpNextRun{true, std::nullopt});
    const auto shows = store->shows.get();
    store->refresh();
    store->refreshIfStale();
    store->refreshQueue();
    EXPECT_FALSE(store->refreshing.get());
    EXPECT_EQ(store->shows.get(), shows);
    // Zero requests in total, so building the store did not set off a first refresh either.
    EXPECT_EQ(fakes.tmdb.count(), 0u);
}

}  // namespace
}  // namespace orlen::upnexttest
