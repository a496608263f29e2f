// Watch evidence in the Up Next store over a real ledger store: watch-poll
// ticks into the evidence record, the pending ticks and the ledger's watch
// operations; "watching" messages into the followed shows' marks and the
// ledger's seen operations; what gives no evidence; and the ledger refusing.
#include <gtest/gtest.h>

#include "UpNext/LocalDays.hpp"
#include "UpNextFixture.hpp"

namespace orlen::upnexttest {
namespace {

using ledgertest::drain;

// The parts of a ledger watch operation that the tests compare. The defaulted equality lets whole
// vectors be checked at once, which also catches extra operations and a wrong order.
struct Watch {
    std::string channel;
    std::string key;
    std::string day;
    std::int64_t seconds = 0;
    bool operator==(const Watch&) const = default;
};

// Season and episode are unset when an operation tells of a new address alone, so they must stay
// optional and not become zero.
struct Seen {
    std::int64_t show = 0;
    std::optional<std::int64_t> season;
    std::optional<std::int64_t> episode;
    std::optional<std::string> url;
    bool operator==(const Seen&) const = default;
};

// GoogleTest finds PrintTo by the argument's type, so both overloads must stay in the namespace of
// Watch and Seen.
void PrintTo(const Watch& w, std::ostream* out) { *out << w.channel << "|" << w.key << " " << w.day << " " << w.seconds; }
void PrintTo(const Seen& s, std::ostream* out) {
    *out << s.show << " S" << s.season.value_or(-1) << "E" << s.episode.value_or(-1) << " " << s.url.value_or("-");
}

class UpNextEvidenceTest : public UpNextFixture {
protected:
    // Worked out from the test clock with the same local-day rule as the store, so the expected
    // day holds in whatever time zone the tests run.
    const std::string day = LocalDays().isoDate(kStart);

    // A migrated ledger and the store over it.
    std::unique_ptr<UpNextLedgerStore> started() {
        madeWithoutOlderFiles();
        return makeStore();
    }
    // The channel page's watch poll, as the page sends it.
    void tick(const nlohmann::json& seconds, const std::string& title = "The Office | Netflix",
              const std::string& channel = "netflix") {
        // The seconds are passed as raw JSON, so a test can send text or null as well. The default
        // title ends up under the key "netflix|the office".
        center.post("orlen.watchTick",
                    {{"channelID", channel}, {"title", title}, {"url", "https://www.netflix.com/watch/1"},
                     {"seconds", seconds}});
        // Handles the posted message before returning, so that the tests can read the store right
        // after a tick.
        drain();
    }
    // Operations come in the ledger's order. Their seconds are the day's running total, so a later
    // entry for the same key and day includes the earlier ones.
    std::vector<Watch> watches() const {
        std::vector<Watch> out;
        for (const auto& op : ledger->ledger().ops())
            if (op.op == LedgerOpKind::watch)
                out.push_back({op.channel.value_or(""), op.key.value_or(""), op.day.value_or(""), op.seconds.value_or(0)});
        return out;
    }
    std::vector<Seen> seens() const {
        std::vector<Seen> out;
        for (const auto& op : ledger->ledger().ops())
            if (op.op == LedgerOpKind::seen)
                out.push_back({op.show.value_or(0), op.s, op.e, op.url ? std::optional(*op.url) : std::nullopt});
        return out;
    }
    // The id must be in the catalog, as the result is dereferenced unchecked.
    Channel channel(const std::string& id) { return *ChannelCatalog::channel(id, defaults); }
    fs::path pendingFile() const { return support / PendingTick::fileName; }
    fs::path daysFile() const { return support / EvidenceRecord::fileName; }
    // Text that does not decode gives an empty list, so an empty result alone does not prove that
    // "[]" was written.
    std::vector<PendingTick> pendingOnDisk() const {
        return PendingTick::decode(read(pendingFile())).value_or(std::vector<PendingTick>{});
    }
};

TEST_F(UpNextEvidenceTest, SixtyTicksOfFiveSecondsGiveTheLedgerOneWatchOfFiveMinutesWithEveryOtherPendingTick) {
    auto store = started();
    tick(5, "Dark | Netflix");
    tick(5, "Dark | Netflix");
    // 59 ticks of 5 s make 295 s, one tick short of the five minutes that send a watch to the
    // ledger.
    for (int i = 0; i < 59; ++i) tick(5);
    EXPECT_TRUE(watches().empty());
    EXPECT_EQ(store->pendingTicks(),
              (std::vector<PendingTick>{{"netflix", "dark", day, 10}, {"netflix", "the office", day, 295}}));
    // Written at each whole minute, not at each tick.
    EXPECT_EQ(pendingOnDisk(), (std::vector<PendingTick>{{"netflix", "dark", day, 10}, {"netflix", "the office", day, 240}}));
    // Memory holds 295 s, but the last whole minute was reached at 240 s, and that is what the
    // file has. Up to a minute of watching may thus be missing from disk.
    EXPECT_EQ(EvidenceRecord::decode(read(daysFile()))->seconds.at("netflix|the office").at(day), 240);

    // The sixtieth tick brings 300 s and mints what is pending, so the 10 s of "dark" go along
    // although they are far below five minutes.
    tick(5);
    EXPECT_EQ(watches(), (std::vector<Watch>{{"netflix", "dark", day, 10}, {"netflix", "the office", day, 300}}));
    EXPECT_TRUE(store->pendingTicks().empty());
    // An emptied list is written as "[]"; the file is not removed.
    EXPECT_EQ(read(pendingFile()), "[]");
    EXPECT_EQ(store->evidence().seconds.at("netflix|the office").at(day), 300);
    EXPECT_EQ(store->evidence().urls.at("netflix|the office"), "https://www.netflix.com/watch/1");
    // The ledger's watch key is the evidence key.
    EXPECT_EQ(ledger->ledger().materialize().watchSeconds.at("netflix|the office").at(day), 300);

    // The next five minutes carry on the running total.
    for (int i = 0; i < 60; ++i) tick(5);
    // The second watch carries 600, the day's total, and not another 300.
    EXPECT_EQ(watches().back(), (Watch{"netflix", "the office", day, 600}));
}

TEST_F(UpNextEvidenceTest, OnlyTicksUnderAMinuteThatNameAShowCount) {
    auto store = started();
    // A tick must be a number above 0 and below 60. The 59.9 further down is just inside, while 60
    // itself is refused.
    for (const nlohmann::json& seconds : {nlohmann::json(0), nlohmann::json(60), nlohmann::json(-5),
                                          nlohmann::json("5"), nlohmann::json(nullptr)})
        tick(seconds);
    // Titles that name the service or one of its general pages, or that are a single letter, give
    // no key to file the seconds under.
    for (const char* title : {"Home | Netflix", "Netflix", "Continue Watching - Netflix", "x"}) tick(5, title);
    EXPECT_TRUE(store->evidence().seconds.empty());
    EXPECT_TRUE(store->pendingTicks().empty());

    tick(59.9);
    EXPECT_EQ(store->evidence().seconds.at("netflix|the office").at(day), 59.9);
    // A hub's page counts for its parent channel.
    tick(5, "Premier League: Season 3", "peacock-nbcsports");
    // The hub "peacock-nbcsports" is filed under "peacock", and the title loses its season part
    // before it becomes the key.
    EXPECT_EQ(store->evidence().seconds.at("peacock|premier league").at(day), 5);
    EXPECT_EQ(store->pendingTicks().back(), (PendingTick{"peacock", "premier league", day, 5}));
}

TEST_F(UpNextEvidenceTest, ASubSecondTickNeverWritesTheFiles) {
    auto store = started();
    // 200 ticks of half a second make exactly 100 s. The total passes 60 s on the way, yet that
    // alone does not cause a write.
    for (int i = 0; i < 200; ++i) tick(0.5);
    EXPECT_EQ(store->evidence().seconds.at("netflix|the office").at(day), 100);
    EXPECT_FALSE(fs::exists(daysFile()));
    EXPECT_FALSE(fs::exists(pendingFile()));
    tick(20);  // 120 s: past a whole minute with a tick of whole seconds
    EXPECT_TRUE(fs::exists(daysFile()));
    EXPECT_EQ(pendingOnDisk(), (std::vector<PendingTick>{{"netflix", "the office", day, 120}}));
}

TEST_F(UpNextEvidenceTest, TicksLeftFromTheLastRunAreMintedInWholeSecondsAndRemaindersStay) {
    madeWithoutOlderFiles();
    // What is left from an earlier run is minted when the store is made, without waiting for five
    // minutes: 1.5 s is enough. Halves round up, so 1.5 gives 2 and 300.5 gives 301, while 300.4
    // gives 300.
    write(pendingFile(), PendingTick::encode({{"netflix", "a", "2027-01-14", 0.4},
                                              {"netflix", "b", "2027-01-14", 1.5},
                                              {"netflix", "c", "2027-01-14", 300.5},
                                              {"netflix", "d", "2027-01-14", 0},
                                              // A day the ledger can never take.
                                              {"netflix", "e", "\u0662\u0660\u0662\u0667-01-14", 30},
                                              {"netflix", "f", "2027-01-14", 300.4}}));
    auto store = makeStore();
    EXPECT_EQ(watches(), (std::vector<Watch>{{"netflix", "b", "2027-01-14", 2},
                                             {"netflix", "c", "2027-01-14", 301},
                                             {"netflix", "f", "2027-01-14", 300}}));
    // 0.4 s rounds to zero whole seconds, so it stays pending in memory and on disk. The entry
    // with 0 s and the one with the impossible day are dropped, as keeping them would never lead
    // to a watch.
    const std::vector<PendingTick> left{{"netflix", "a", "2027-01-14", 0.4}};
    EXPECT_EQ(store->pendingTicks(), left);
    EXPECT_EQ(pendingOnDisk(), left);
}

TEST_F(UpNextEvidenceTest, APendingFileThatCannotBeWrittenKeepsEveryTickAndMintsNothing) {
    auto store = started();
    // 295 s are pending and the file exists from the earlier whole minutes, so it can be swapped
    // for a folder.
    for (int i = 0; i < 59; ++i) tick(5);
    const auto before = store->pendingTicks();
    fs::remove(pendingFile());
    fs::create_directories(pendingFile());  // no rename replaces a folder
    store->flushTicks();
    EXPECT_EQ(store->pendingTicks(), before);
    // This tick reaches 300 s and would mint, but the pending file cannot be written. Minting
    // regardless would leave ticks on disk that the next start would mint again.
    tick(5);
    EXPECT_TRUE(watches().empty());
    EXPECT_EQ(store->pendingTicks(), (std::vector<PendingTick>{{"netflix", "the office", day, 300}}));
    fs::remove(pendingFile());
    // With the folder gone the next tick tries again at once, and the 300 s kept so far go out
    // with it as one watch of 305.
    tick(5);
    EXPECT_EQ(watches(), (std::vector<Watch>{{"netflix", "the office", day, 305}}));
}

TEST_F(UpNextEvidenceTest, TicksTheLedgerRefusesStayPendingUntilItTakesThem) {
    auto store = started();
    // Something takes the ledger file's place: its save fails and blocks.
    fs::remove(support / "ledger.json");
    // The folder has something in it, so the ledger's save cannot replace it by a rename.
    fs::create_directories(support / "ledger.json" / "inside");
    tick(5, "Dark | Netflix");
    for (int i = 0; i < 60; ++i) tick(5);
    EXPECT_TRUE(ledger->lastLine().starts_with("not recorded: ")) << ledger->lastLine();
    // A refused operation is not left in the ledger's list, which is why its ticks can be offered
    // again without counting twice.
    EXPECT_TRUE(watches().empty());
    const std::vector<PendingTick> waiting{{"netflix", "dark", day, 5}, {"netflix", "the office", day, 300}};
    EXPECT_EQ(store->pendingTicks(), waiting);
    // The refused ticks are on disk as well, so they would outlast a restart.
    EXPECT_EQ(pendingOnDisk(), waiting);

    // The block lifts with the next ledger opened (here: signing in).
    fs::remove_all(support / "ledger.json");
    signIn("ana@example.com");
    // A flush mints whatever is pending, so it needs neither a new tick nor five minutes of
    // "dark".
    store->flushTicks();
    EXPECT_EQ(watches(), (std::vector<Watch>{{"netflix", "dark", day, 5}, {"netflix", "the office", day, 300}}));
    EXPECT_TRUE(store->pendingTicks().empty());
}

TEST_F(UpNextEvidenceTest, OversizedAndHostileTitlesGiveNoEvidence) {
    auto store = started();
    // One text is a single huge word, the other almost all blanks with one letter at its end. Both
    // are passed straight to the store by either way in, as title and as page title.
    const std::string huge(100 * 1024, 'a');
    const std::string blanks = std::string(5000, ' ') + "x";
    for (const auto* title : {&huge, &blanks}) {
        store->noteTick(channel("netflix"), *title, "https://www.netflix.com/watch/1", 5);
        store->noteWatch(channel("netflix"), *title, *title, "https://www.netflix.com/watch/1");
    }
    // The show's name is fine here, but an oversized page title refuses the whole message: not
    // even a day is filed for it.
    store->noteWatch(channel("netflix"), "The Office", huge + " S1E1", "https://www.netflix.com/watch/1");
    EXPECT_TRUE(store->evidence().seconds.empty());
    EXPECT_TRUE(store->evidence().days.empty());
    EXPECT_TRUE(store->pendingTicks().empty());
}

TEST_F(UpNextEvidenceTest, WatchingMessagesFileDaysAndAddressesButNotGenericPages) {
    auto store = started();
    const Channel netflix = channel("netflix");
    // "Dark: Season 1" and "Dark" share the key "netflix|dark", so the two messages file the same
    // day once.
    store->noteWatch(netflix, "Dark: Season 1", "Dark: Season 1 | Netflix", "https://n/1");
    store->noteWatch(netflix, "Dark", "Dark", "https://n/2");
    for (const char* generic : {"Home", "Netflix", "Watch Dark", "Prime Video: Watch Now", "My List"})
        store->noteWatch(netflix, generic, generic, "https://n/3");
    // Moves the clock on by 24 hours, so the last message files a second day.
    time->advance(86400);
    store->noteWatch(netflix, "Dark", "Dark", "https://n/4");
    // Read from disk and not from the store, which shows that these messages are saved without
    // waiting for a tick.
    const auto record = EvidenceRecord::decode(read(daysFile()));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->days, (std::map<std::string, std::vector<std::string>>{
                                {"netflix|dark", {day, LocalDays().isoDate(kStart + 86400)}}}));
    EXPECT_EQ(record->urls, (std::map<std::string, std::string>{{"netflix|dark", "https://n/4"}}));
}

TEST_F(UpNextEvidenceTest, WatchSecondsTakeTheLargerOfThisComputersAndTheHouseholds) {
    auto store = started();
    for (int i = 0; i < 12; ++i) tick(5);  // 60 s here, not yet in the ledger
    Ledger other("mac-other");
    // The other computer has more seconds for the same key and day, and also a show that this one
    // has not watched.
    other.noteWatch("netflix", "the office", day, 200, static_cast<std::int64_t>(kStart) + 1);
    other.noteWatch("hulu", "shogun", day, 90, static_cast<std::int64_t>(kStart) + 2);
    signIn("ana@example.com");
    ledger->ensureOwner();
    mergeFromOtherComputer(other);
    const auto seconds = store->watchSeconds();
    // The larger of 60 s here and 200 s in the ledger is taken, not their sum of 260, as the
    // ledger may already hold part of this computer's seconds.
    EXPECT_EQ(seconds.at("netflix|the office").at(day), 200);
    EXPECT_EQ(seconds.at("hulu|shogun").at(day), 90);
    // 310 s here, 300 of them in the ledger beside the other computer's 200.
    for (int i = 0; i < 50; ++i) tick(5);
    // The ledger adds up its computers, so 300 + 200 = 500, which is more than the 310 s counted
    // here.
    EXPECT_EQ(store->watchSeconds().at("netflix|the office").at(day), 500);
}

class UpNextMarksTest : public UpNextEvidenceTest {
protected:
    TMDBSeries series(std::int64_t id, const std::string& name) {
        TMDBSeries s;
        s.tmdbID = id;
        s.name = name;
        return s;
    }
};

TEST_F(UpNextMarksTest, ALaterEpisodeAdvancesTheMarksAndANewAddressIsToldOnce) {
    auto store = started();
    ASSERT_TRUE(store->follow(series(2316, "The Office"), "netflix", "search"));
    const Channel netflix = channel("netflix");
    // The episode stands in the page title alone, so the marks must come from there and not from
    // the show's name.
    auto watch = [&](const std::string& episode, const std::string& url) {
        store->noteWatch(netflix, "The Office", "The Office - " + episode + " | Netflix", url);
    };
    watch("S2E5", "https://n/a");
    watch("S2E5", "https://n/a");  // the same address again: nothing to tell
    watch("S1E9", "https://n/a");
    // This refers into the store's list, so the checks after the next watches ask for the show
    // again.
    const auto& office = store->shows->back();
    EXPECT_EQ(office.lastSeenSeason, 2);
    EXPECT_EQ(office.lastSeenEpisode, 5);
    EXPECT_EQ(office.lastURL, "https://n/a");
    EXPECT_EQ(office.lastWatchedAt, kStart);
    // Three watches gave one operation: the second repeats the address, and S1 E9 lies before S2
    // E5 and brings no new address.
    EXPECT_EQ(seens(), (std::vector<Seen>{{2316, 2, 5, "https://n/a"}}));

    // The episode is still an earlier one, so the address is told without season or episode and
    // the marks stay at S2 E5.
    watch("S1E9", "https://n/b");  // a new address alone
    watch("S2E6", "https://n/b");
    // The season is compared before the episode: S3 E1 is later than S2 E6 although 1 is less than
    // 6. The address is unchanged, so the later episode alone is enough for an operation.
    watch("S3E1", "https://n/b");
    EXPECT_EQ(seens(), (std::vector<Seen>{{2316, 2, 5, "https://n/a"},
                                          {2316, std::nullopt, std::nullopt, "https://n/b"},
                                          {2316, 2, 6, "https://n/b"},
                                          {2316, 3, 1, "https://n/b"}}));
    EXPECT_EQ(store->shows->back().lastSeenSeason, 3);
    EXPECT_EQ(store->shows->back().lastSeenEpisode, 1);
    // The marks must reach the file too, or a restart would fall back to older ones.
    EXPECT_EQ(ShowsFile::decode(read(showsFile()))->back(), store->shows->back());
}

TEST_F(UpNextMarksTest, ANameReachesAFollowedShowOnlyAtAWordsEnd) {
    auto store = started();
    ASSERT_TRUE(store->follow(series(1, "You"), "netflix", "search"));
    ASSERT_TRUE(store->follow(series(2, "Lost"), "netflix", "search"));
    const Channel netflix = channel("netflix");
    // "You" is how this name begins, but the match ends inside the word "Young", so the followed
    // show gets neither an operation nor an address.
    store->noteWatch(netflix, "Young Sheldon", "Young Sheldon - S1E1", "https://n/ys");
    EXPECT_TRUE(seens().empty());
    EXPECT_EQ(store->shows->front().lastURL, std::nullopt);
    // Here the match ends at a space, so "Lost in Space" does count for the followed "Lost". A
    // followed name needs to be the start of the watched one, not the whole of it.
    store->noteWatch(netflix, "Lost in Space", "Lost in Space", "https://n/lis");
    EXPECT_EQ(seens(), (std::vector<Seen>{{2, std::nullopt, std::nullopt, "https://n/lis"}}));
    EXPECT_EQ(store->shows->back().lastURL, "https://n/lis");
}

TEST_F(UpNextMarksTest, ASeenTheLedgerRefusedIsToldAgainOnTheNextWatch) {
    auto store = started();
    ASSERT_TRUE(store->follow(series(7, "Dark"), "netflix", "search"));
    fs::remove(support / "ledger.json");
    fs::create_directories(support / "ledger.json" / "inside");
    store->noteWatch(channel("netflix"), "Dark", "Dark", "https://n/d");
    // The two addresses part here: lastURL follows what was watched, while ledgerURL stays unset
    // until the ledger has taken the operation.
    EXPECT_EQ(store->shows->back().lastURL, "https://n/d");
    EXPECT_EQ(store->shows->back().ledgerURL, std::nullopt);
    fs::remove_all(support / "ledger.json");
    signIn("ana@example.com");
    // The same address would normally be nothing new to tell. It goes out again because ledgerURL
    // does not match it yet, and afterwards both fields agree.
    store->noteWatch(channel("netflix"), "Dark", "Dark", "https://n/d");
    EXPECT_EQ(seens(), (std::vector<Seen>{{7, std::nullopt, std::nullopt, "https://n/d"}}));
    EXPECT_EQ(store->shows->back().ledgerURL, "https://n/d");
}

}  // namespace
}  // namespace orlen::upnexttest
