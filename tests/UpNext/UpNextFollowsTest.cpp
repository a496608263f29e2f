// The follow operations of the Up Next store over a real ledger store:
// following again, the page watched before, moving a show, marking it caught
// up, and what a refusal of the ledger leaves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "UpNextFixture.hpp"

namespace orlen::upnexttest {
namespace {

using ledgertest::seed;

// Follows, moves, marks and drops shows through a store built on a real ledger, and checks the
// published list, the shows file on disk and the operations the ledger recorded. Each test first
// has the ledger's one-time import settled while no shows file exists; only then may it write one,
// and only after that build the store. The helpers at the top make catalogue records and read back
// the ledger's operations. The last test blocks the ledger file halfway to show that the list and
// the shows file change only once the ledger has accepted the operation.
class UpNextFollowsTest : public UpNextFixture {
protected:
    static TMDBSeries series(std::int64_t id, const std::string& name) {
        TMDBSeries s;
        s.tmdbID = id;
        s.name = name;
        return s;
    }
    // The fixed 2020 date lets markCaughtUp take the episode as already aired. Where a test only
    // compares `next`, it is just a filled value.
    static TMDBEpisode aired(std::int64_t season, std::int64_t number) {
        TMDBEpisode e;
        e.season = season;
        e.number = number;
        e.airDate = "2020-01-01";
        return e;
    }
    // A show the ledger follows, as the shows file lists it.
    FollowedShow listed(std::int64_t id, const std::string& name) {
        // The show has to exist on both sides: the follow is recorded here, and the caller writes
        // the returned record to the shows file with the caches the ledger does not carry. EXPECT
        // is used because ASSERT works only in functions that return void.
        EXPECT_TRUE(ledger->follow(id, seed(name)));
        FollowedShow show;
        show.tmdbID = id;
        show.name = name;
        show.channelID = "netflix";
        show.addedHow = "search";
        return show;
    }
    // The last operation of the ledger of `kind`, if any.
    std::optional<LedgerOp> last(LedgerOpKind kind) const {
        // Each match overwrites the one before, so the walk ends on the latest. The result is a
        // copy and stays valid when later operations are recorded.
        std::optional<LedgerOp> found;
        for (const auto& op : ledger->ledger().ops())
            if (op.op == kind) found = op;
        return found;
    }
    // Shows whether a call recorded anything, which its return value does not tell: a call with
    // nothing to do also returns true.
    std::size_t count(LedgerOpKind kind) const {
        std::size_t n = 0;
        for (const auto& op : ledger->ledger().ops()) n += op.op == kind;
        return n;
    }
    // The lookup is dereferenced unchecked, so the id must be one the catalog knows.
    Channel channel(const std::string& id) { return *ChannelCatalog::channel(id, defaults); }
    // Something takes the ledger file's place: every recording is refused.
    void breakLedgerFile() {
        fs::remove(support / "ledger.json");
        // A directory that is not empty cannot be replaced by a file of the same name, so the
        // write fails whatever the user's permissions are.
        fs::create_directories(support / "ledger.json" / "inside");
    }
};

TEST_F(UpNextFollowsTest, FollowingAgainKeepsWhatThisComputerKnowsAndMovesTheShowLast) {
    madeWithoutOlderFiles();
    FollowedShow seven = listed(7, "Seven");
    seven.addedAt = 1000;
    seven.tvmazeID = 70;
    seven.scheduleOKAt = 2000;
    seven.scheduleNote = "from TVmaze";
    // One entry is enough to tell a cleared list from a kept one. This field, the IMDb id and the
    // ledger URL must be gone after the second follow, while the three schedule fields set above
    // must survive it.
    seven.allEpisodes = std::vector<TVmazeAiring>(1);
    seven.imdbID = "tt7";
    seven.ledgerURL = "https://n/old";
    FollowedShow three = listed(3, "Three");
    write(showsFile(), ShowsFile::encode({seven, three}));
    auto store = makeStore();
    store->noteWatch(channel("netflix"), "Seven", "Seven - S1E3", "https://n/7");
    // Separates the two instants checked below: the watch stays at kStart, the refresh by the
    // second follow is at kStart + 100.
    time->advance(100);

    auto again = series(7, "Seven Again");
    again.posterPath = "/seven.jpg";
    again.status = "Returning Series";
    again.next = aired(1, 4);
    ASSERT_TRUE(store->follow(again, "hulu", "watched"));
    // The file listed 7 before 3; following 7 again takes it out of its place and puts it at the
    // end.
    ASSERT_EQ(ids(store->shows.get()), (std::vector<std::int64_t>{3, 7}));
    const FollowedShow& now = store->shows->back();
    EXPECT_EQ(now.name, "Seven Again");
    EXPECT_EQ(now.channelID, "hulu");
    EXPECT_EQ(now.addedHow, "watched");
    EXPECT_EQ(now.posterPath, "/seven.jpg");
    EXPECT_EQ(now.status, "Returning Series");
    EXPECT_EQ(now.next, aired(1, 4));
    EXPECT_EQ(now.refreshedAt, kStart + 100);
    // The first follow's instant is kept, not replaced by kStart + 100.
    EXPECT_EQ(now.addedAt, 1000);
    EXPECT_EQ(now.lastSeenSeason, 1);
    EXPECT_EQ(now.lastSeenEpisode, 3);
    EXPECT_EQ(now.lastURL, "https://n/7");
    EXPECT_EQ(now.lastWatchedAt, kStart);
    EXPECT_EQ(now.tvmazeID, 70);
    EXPECT_EQ(now.scheduleOKAt, 2000);
    EXPECT_EQ(now.scheduleNote, "from TVmaze");
    EXPECT_EQ(now.allEpisodes, std::nullopt);
    EXPECT_EQ(now.imdbID, std::nullopt);
    EXPECT_EQ(now.ledgerURL, std::nullopt);
    EXPECT_EQ(ShowsFile::decode(read(showsFile())), store->shows.get());
    auto follow = last(LedgerOpKind::follow);
    ASSERT_TRUE(follow && follow->seed);
    // The seed holds name, channel, poster and how the show was added, all from the second follow.
    // The seen marks are no part of it.
    EXPECT_EQ(*follow->seed, (FollowedShowSeed{"Seven Again", "hulu", "/seven.jpg", "watched"}));
}

TEST_F(UpNextFollowsTest, AShowWatchedBeforeOnTheChannelStartsFromThatPage) {
    madeWithoutOlderFiles();
    auto store = makeStore();
    store->noteWatch(channel("netflix"), "Dark", "Dark | Netflix", "https://n/dark");
    store->noteWatch(channel("peacock-nbcsports"), "Premier League", "Premier League", "https://p/pl");
    ASSERT_TRUE(store->follow(series(9, "Dark"), "netflix", "watched"));
    ASSERT_TRUE(store->follow(series(10, "Premier League"), "peacock-nbcsports", "search"));
    // The same name under another id and channel: the earlier page must be found by name and
    // channel together, not by name alone.
    ASSERT_TRUE(store->follow(series(11, "Dark"), "hulu", "search"));
    EXPECT_EQ(store->shows.get()[0].lastURL, "https://n/dark");
    EXPECT_EQ(store->shows.get()[1].lastURL, "https://p/pl");  // filed under the hub's parent
    EXPECT_EQ(store->shows.get()[2].lastURL, std::nullopt);    // never watched on that channel
}

TEST_F(UpNextFollowsTest, MarkingCaughtUpRecordsTheLatestAiredEpisodeOnce) {
    madeWithoutOlderFiles();
    FollowedShow special = listed(12, "Special");
    // Goes with the TVmaze airing in lastAiring. Show 5 below has its latest episode from the TMDB
    // `last` field instead, so both sources are covered.
    special.scheduleOKAt = 1;
    TVmazeAiring unnumbered;
    unnumbered.season = 2;
    unnumbered.airDate = "2020-01-01";
    special.lastAiring = unnumbered;
    write(showsFile(), ShowsFile::encode({special}));
    auto store = makeStore();

    auto aging = series(5, "Aging");
    aging.last = aired(2, 4);
    ASSERT_TRUE(store->follow(aging, "netflix", "search"));
    ASSERT_TRUE(store->follow(series(6, "Unaired"), "netflix", "search"));
    time->advance(50);
    EXPECT_TRUE(store->markCaughtUp(5));
    // True means that nothing was refused, not that something was recorded. The repeat finds the
    // mark already at S2 E4, show 6 has no aired episode and 404 is not listed, so four calls
    // leave one `seen` operation.
    EXPECT_TRUE(store->markCaughtUp(5));
    EXPECT_TRUE(store->markCaughtUp(6));
    EXPECT_TRUE(store->markCaughtUp(404));
    EXPECT_EQ(count(LedgerOpKind::seen), 1u);
    const auto seen = last(LedgerOpKind::seen);
    EXPECT_EQ(seen->show, 5);
    EXPECT_EQ(seen->s, 2);
    EXPECT_EQ(seen->e, 4);
    EXPECT_FALSE(seen->url);
    // Show 12 came from the file and stands first, so 5 is at index 1.
    const FollowedShow& five = store->shows.get()[1];
    EXPECT_EQ(five.lastSeenSeason, 2);
    EXPECT_EQ(five.lastSeenEpisode, 4);
    EXPECT_EQ(five.lastWatchedAt, kStart + 50);

    // A special without a number counts as episode 0.
    EXPECT_TRUE(store->markCaughtUp(12));
    EXPECT_EQ(last(LedgerOpKind::seen)->s, 2);
    EXPECT_EQ(last(LedgerOpKind::seen)->e, 0);
    EXPECT_EQ(store->shows.get()[0].lastSeenEpisode, 0);
    EXPECT_EQ(ShowsFile::decode(read(showsFile())), store->shows.get());
}

TEST_F(UpNextFollowsTest, MovingAndUnfollowingRecordWhatTheOtherComputersNeed) {
    madeWithoutOlderFiles();
    auto store = makeStore();
    auto dark = series(9, "Dark");
    dark.posterPath = "/dark.jpg";
    ASSERT_TRUE(store->follow(dark, "netflix", "auto"));
    ASSERT_TRUE(store->follow(series(4, "Four"), "netflix", "search"));

    ASSERT_TRUE(store->setChannel(9, "hulu"));
    // Moving a show keeps its place in the list, unlike following it again, which puts it last.
    EXPECT_EQ(store->shows.get()[0].channelID, "hulu");
    // A move is recorded as a new follow with the full seed; only the channel differs from the
    // first one.
    EXPECT_EQ(*last(LedgerOpKind::follow)->seed, (FollowedShowSeed{"Dark", "hulu", "/dark.jpg", "auto"}));
    const auto follows = count(LedgerOpKind::follow);
    EXPECT_TRUE(store->setChannel(404, "hulu"));  // not listed: nothing
    EXPECT_EQ(count(LedgerOpKind::follow), follows);

    EXPECT_TRUE(store->unfollow(404));  // minted all the same: another computer may list it
    EXPECT_EQ(last(LedgerOpKind::unfollow)->show, 404);
    EXPECT_TRUE(store->unfollow(9));
    EXPECT_EQ(ids(store->shows.get()), (std::vector<std::int64_t>{4}));
    EXPECT_EQ(ids(*ShowsFile::decode(read(showsFile()))), (std::vector<std::int64_t>{4}));
    // The ledger keeps an entry for the show with `followed` false; `at` would throw if the entry
    // were gone.
    EXPECT_EQ(ledger->ledger().materialize().shows.at(9).followed, false);
}

TEST_F(UpNextFollowsTest, AChangeTheLedgerRefusesIsNeitherShownNorSaved) {
    madeWithoutOlderFiles();
    auto store = makeStore();
    auto aging = series(5, "Aging");
    // Gives markCaughtUp an episode to record. Without one it would return true, as for a show
    // with nothing aired, and the refusal would not be reached.
    aging.last = aired(1, 2);
    ASSERT_TRUE(store->follow(aging, "netflix", "search"));
    const auto before = store->shows.get();
    const std::string file = read(showsFile());
    // Only now, since the follow above must still be accepted to leave a list and a file to
    // compare with.
    breakLedgerFile();

    int published = 0;
    store->shows.willSet.connect([&](const auto&) { ++published; });
    EXPECT_FALSE(store->follow(series(6, "Six"), "netflix", "search"));
    EXPECT_TRUE(ledger->lastLine().starts_with("not recorded: could not write ledger.json")) << ledger->lastLine();
    EXPECT_FALSE(store->follow(aging, "hulu", "search"));
    EXPECT_FALSE(store->unfollow(5));
    EXPECT_FALSE(store->setChannel(5, "hulu"));
    EXPECT_FALSE(store->markCaughtUp(5));
    // The first refusal names the failed write; by the last one the ledger reports itself as
    // blocked and quotes that same cause.
    EXPECT_EQ(ledger->lastLine().rfind("not recorded: sync is blocked (could not write ledger.json", 0), 0u)
        << ledger->lastLine();
    EXPECT_EQ(published, 0);
    EXPECT_EQ(store->shows.get(), before);
    EXPECT_EQ(read(showsFile()), file);
}

}  // namespace
}  // namespace orlen::upnexttest
