// The Up Next store over a real ledger store: the mirror, the shows file and
// what does not read, the deferred import, the timers and observers, and the
// fixtures mode, which touches no file.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "UpNext/LocalDays.hpp"
#include "UpNextFixture.hpp"

namespace orlen::upnexttest {
namespace {

using ledgertest::drain;
using ledgertest::seed;

class UpNextStoreTest : public UpNextFixture {
protected:
    void followSevenAndThreeWithTheirCaches();
};

// A file's identity: every atomic replace gives it a new one.
ino_t inode(const fs::path& file) {
    struct stat st{};
    ::stat(file.c_str(), &st);
    return st.st_ino;
}

FollowedShow cached(std::int64_t id, const std::string& name) {
    FollowedShow s;
    s.tmdbID = id;
    s.name = name;
    s.channelID = "netflix";
    s.addedHow = "search";
    s.addedAt = 1000;
    s.tvmazeID = id * 10;  // a schedule cache the ledger does not carry
    return s;
}

// Signed in, the ledger follows 7 and 3, and the shows file lists them in
// that order with their schedule caches.
void UpNextStoreTest::followSevenAndThreeWithTheirCaches() {
    signIn("ana@example.com");
    madeWithoutOlderFiles();
    ASSERT_TRUE(ledger->follow(7, seed("Seven")));
    ASSERT_TRUE(ledger->follow(3, seed("Three")));
    write(showsFile(), ShowsFile::encode({cached(7, "Seven"), cached(3, "Three")}));
}

TEST_F(UpNextStoreTest, TheMirrorNamesShowsKeepsOrderAndCachesAndPlacesNewcomersByWhenTheyArrived) {
    followSevenAndThreeWithTheirCaches();

    auto store = makeStore();
    EXPECT_EQ(ids(store->shows.get()), (std::vector<std::int64_t>{7, 3}));
    EXPECT_EQ(store->shows.get()[0].tvmazeID, 70);
    EXPECT_EQ(store->shows.get()[0].addedHow, "test");  // the ledger's

    Ledger other("mac-other");
    const auto t = static_cast<std::int64_t>(kStart);
    other.nextOp(LedgerOpKind::follow, t + 5, {.show = 50});
    other.nextOp(LedgerOpKind::follow, t + 5, {.show = 42});
    other.nextOp(LedgerOpKind::seen, t + 9, {.show = 50, .s = 1});
    other.nextOp(LedgerOpKind::seen, t + 30, {.show = 42, .s = 1});
    mergeFromOtherComputer(other);
    drain();

    const auto& shows = store->shows.get();
    EXPECT_EQ(ids(shows), (std::vector<std::int64_t>{7, 3, 50, 42}));
    const auto& newcomer = shows[3];
    EXPECT_EQ(newcomer.name, "Show 42");
    EXPECT_EQ(newcomer.addedHow, "synced");
    EXPECT_EQ(newcomer.channelID, "");
    EXPECT_EQ(newcomer.addedAt, t + 30);
    EXPECT_EQ(newcomer.tvmazeID, std::nullopt);
    EXPECT_EQ(shows[0].tvmazeID, 70);
    EXPECT_EQ(ShowsFile::decode(read(showsFile())), shows);
}

TEST_F(UpNextStoreTest, ARunThatChangesNoShowRepublishesTheQueueButWritesNothing) {
    madeWithoutOlderFiles();
    ASSERT_TRUE(ledger->follow(7, seed("Seven")));
    auto store = makeStore();
    ASSERT_EQ(ids(store->shows.get()), (std::vector<std::int64_t>{7}));
    const auto before = inode(showsFile());
    int showsSet = 0, queueSet = 0;
    store->shows.willSet.connect([&](const auto&) { ++showsSet; });
    store->queue.willSet.connect([&](const auto&) { ++queueSet; });
    store->applyLedgerState();
    EXPECT_EQ(queueSet, 1);
    EXPECT_EQ(showsSet, 0);
    EXPECT_EQ(before, inode(showsFile()));

    // An episode tick changes the queue and the seen marks over the episode list.
    ASSERT_TRUE(ledger->setEpisodeSeen(7, {1, 2}, true));
    store->applyLedgerState();
    EXPECT_TRUE(store->queue->progressFor(7).isSeen({1, 2}));
}

TEST_F(UpNextStoreTest, AnUnfollowMergedFromAnotherComputerDropsTheShowAndItsCache) {
    followSevenAndThreeWithTheirCaches();
    auto store = makeStore();
    Ledger other("mac-other");
    other.nextOp(LedgerOpKind::unfollow, static_cast<std::int64_t>(kStart) + 100, {.show = 7});
    mergeFromOtherComputer(other);
    drain();
    EXPECT_EQ(ids(store->shows.get()), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(ids(*ShowsFile::decode(read(showsFile()))), (std::vector<std::int64_t>{3}));
}

TEST_F(UpNextStoreTest, AShowsFileThatDoesNotReadIsSetAsideAndNeverWrittenOver) {
    madeWithoutOlderFiles();
    ASSERT_TRUE(ledger->follow(5, seed("Five")));
    const std::string bad =
        R"([{"tmdbID":5,"name":"Five","channelID":"","addedHow":"synced","addedAt":1},)"
        R"({"tmdbID":6,"name":"Six","channelID":"","addedHow":"synced"}])";
    write(showsFile(), bad);
    write(support / EvidenceRecord::fileName, "{");
    write(support / PendingTick::fileName, "[1]");
    auto store = makeStore();
    EXPECT_EQ(read(support / "refused-shows.json"), bad);
    EXPECT_EQ(read(support / "refused-watch-days.json"), "{");
    EXPECT_EQ(read(support / "refused-pending-ticks.json"), "[1]");
    // The mirror made the list again from the ledger and saved it apart.
    EXPECT_EQ(ids(store->shows.get()), (std::vector<std::int64_t>{5}));
    EXPECT_EQ(ids(*ShowsFile::decode(read(showsFile()))), (std::vector<std::int64_t>{5}));
    EXPECT_EQ(read(support / "refused-shows.json"), bad);
}

TEST_F(UpNextStoreTest, ADeferredImportKeepsTheFilesListAndFlushesNothing) {
    write(showsFile(), ShowsFile::encode({cached(7, "Seven"), cached(3, "Three")}));
    const std::string ticks = PendingTick::encode({{"netflix", "dark", "2027-01-15", 400}});
    write(support / PendingTick::fileName, ticks);
    // A backup already in the backup's place: the import cannot back up.
    std::time_t at = static_cast<std::time_t>(kStart);
    std::tm parts{};
    localtime_r(&at, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    write(support / ("shows.pre-ledger-" + std::string(stamp) + ".bak"), "older");

    auto store = makeStore();
    EXPECT_FALSE(ledger->meta().migrated);
    EXPECT_EQ(ids(store->shows.get()), (std::vector<std::int64_t>{7, 3}));
    EXPECT_TRUE(store->pendingTicks().empty());
    EXPECT_EQ(read(support / PendingTick::fileName), ticks);
    // Ledger changes leave the list alone until the import is done.
    center.post(MacLedger::ledgerChanged, {{"merged", 1}});
    drain();
    EXPECT_EQ(ids(store->shows.get()), (std::vector<std::int64_t>{7, 3}));
}

TEST_F(UpNextStoreTest, TheRouteTheTimersAndTheObserversFollowTheStoresLife) {
    ledger = make();
    auto store = makeStore();
    drain();
    EXPECT_EQ(comingSoonTouched, 1);
    auto route = routes->find(UpNextLedgerStore::calendarPath);
    ASSERT_TRUE(route);
    EXPECT_EQ((*route)().contentType, "text/calendar; charset=utf-8");
    // The first refresh after 3 s, then one an hour, all on the time line.
    EXPECT_EQ(time->nextDue(), UpNextLedgerStore::firstRefreshDelay);
    time->advance(UpNextLedgerStore::firstRefreshDelay);
    EXPECT_EQ(time->nextDue(), UpNextLedgerStore::refreshInterval - UpNextLedgerStore::firstRefreshDelay);
    time->advance(UpNextLedgerStore::refreshInterval);
    EXPECT_EQ(time->waiting(), 1u);
    store.reset();
    EXPECT_EQ(time->waiting(), 0u);
    // A ledger change after the store is gone reaches nothing.
    center.post(MacLedger::ledgerChanged, {{"merged", 1}});
    drain();
}

TEST_F(UpNextStoreTest, FixturesModeShowsTheFixturesAndCreatesNothing) {
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, support.c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY), 0);

    auto store = makeStore(UpNextRun{true, std::nullopt});
    center.post("orlen.watchTick", {{"channelID", "netflix"}, {"title", "Dark"}, {"url", "https://x"}, {"seconds", 5}});
    center.post(MacLedger::ledgerChanged, {{"merged", 1}});
    store->applicationWillTerminate();
    drain();
    EXPECT_EQ(time->waiting(), 0u);

    char events[4096];
    EXPECT_EQ(::read(watch, events, sizeof events), -1) << "something was written in the support folder";
    ::close(watch);

    EXPECT_EQ(ids(store->shows.get()), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    const auto& one = store->shows.get()[0];
    EXPECT_EQ(one.name, "TEST: Sample show 1");
    // Show 1's marks come from the fixture queue: seen through S2 E3.
    EXPECT_EQ(one.lastSeenSeason, 2);
    EXPECT_EQ(one.lastSeenEpisode, 3);
    ASSERT_EQ(store->offers->size(), 1u);
    EXPECT_EQ(store->offers->front().channelID, "youtube");
    EXPECT_EQ(store->offers->front().title, "TEST: Sample video 4");
    EXPECT_EQ(store->offers->front().key, "test: sample video 4");
    EXPECT_EQ(store->offers->front().days, 2);
    const auto& films = store->queue->films;
    ASSERT_EQ(films.size(), 2u);
    EXPECT_TRUE(films.at(900001).inQueue);
    EXPECT_FALSE(films.at(900001).watched);
    EXPECT_TRUE(films.at(900002).inQueue && films.at(900002).watched);
    const auto progress = store->queue->progressFor(1);
    EXPECT_TRUE(progress.isSeen({2, 1}));
    EXPECT_FALSE(progress.isSeen({2, 2}));
    EXPECT_TRUE(progress.isSeen({2, 3}));
}

TEST_F(UpNextStoreTest, TheFixtureShowsAirWhereTheRowAndCalendarExpect) {
    const double now = kStart;
    auto shows = UpNextLedgerStore::fixtureShows(now);
    ASSERT_EQ(shows.size(), 5u);
    // Show 1 has an aired, unseen episode; 5 airs tomorrow and 2 in three
    // days; 3 and 4 not within a week.
    EXPECT_TRUE(shows[0].hasUnwatchedAired(now));
    EXPECT_TRUE(shows[4].airsWithin(1, now));
    EXPECT_FALSE(shows[1].airsWithin(2, now));
    EXPECT_TRUE(shows[1].airsWithin(3, now));
    EXPECT_FALSE(shows[2].airsWithin(7, now));
    EXPECT_FALSE(shows[3].airsWithin(7, now));
    EXPECT_EQ(shows[4].upcomingEpisodes(now).size(), 6u);
    // Show 2's two broadcast airings at 09:00 local time, in Japan.
    const auto upcoming = shows[1].upcomingEpisodes(now);
    ASSERT_EQ(upcoming.size(), 1u);
    ASSERT_TRUE(upcoming[0].instant);
    EXPECT_EQ(*upcoming[0].instant, *LocalDays().atHour(now + 259200, 9));
    EXPECT_EQ(upcoming[0].whereLine(), "airs on TEST: Network in JP");
    ASSERT_TRUE(shows[1].latestAired(now));
    EXPECT_EQ(shows[1].latestAired(now)->code(), "S1 E8");
    EXPECT_EQ(shows[3].latestAired(now)->source, "tmdb");
    EXPECT_EQ(shows[4].episodeKeys().size(), 14u);
}

}  // namespace
}  // namespace orlen::upnexttest
