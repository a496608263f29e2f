// The ledger store on real files: operation times, files refused or in the
// way, the owner switch with adoption of the account-less ledger, fixtures
// mode and the one-time import of the older Up Next files.
#include <ctime>

#include "LedgerFixture.hpp"
#include "MediaLedger/LedgerDocument.hpp"
#include "Platform/Timeline.hpp"

namespace orlen::ledgertest {
namespace {

using Kind = MacLedger::MigrationResult::Kind;

// Collects the `at` time of each operation in the ledger's own order, so a test can compare the
// whole sequence instead of the last entry alone.
std::vector<std::int64_t> times(const Ledger& ledger) {
    std::vector<std::int64_t> out;
    for (const auto& op : ledger.ops()) out.push_back(op.at);
    return out;
}

using StoreTest = LedgerFixture;

// Nothing here advances the clock, so each time past the first has to come from the store's own
// rule: one more than the highest time seen so far. The sequence is t, t + 1, a merged t + 100,
// then t + 101, a refused t + 102 and t + 103.
TEST_F(StoreTest, OperationTimesStrictlyIncreaseEvenPastMergedOnesAndFailedRecordings) {
    signIn("ana@example.com");
    auto store = make();
    const auto t = static_cast<std::int64_t>(kStart);
    ASSERT_TRUE(store->follow(1399, seed("Dune")));
    ASSERT_TRUE(store->seen(1399, 1, 2, std::nullopt));
    EXPECT_EQ(times(store->ledger()), (std::vector<std::int64_t>{t, t + 1}));

    // Another computer's operation from the future.
    Ledger other("mac-other");
    // This time is ahead of the store's last one, t + 1. Merging it must raise the floor for later
    // recordings, or the unfollow below would get t + 2 and sort before an operation that is
    // already in the ledger.
    other.nextOp(LedgerOpKind::seen, t + 100, {.show = 7, .s = 1});
    EXPECT_EQ(store->mergeFromAccount(other.document(), keyOf("ana@example.com")), 1);
    ASSERT_TRUE(store->unfollow(1399));
    EXPECT_EQ(store->ledger().ops().back().at, t + 101);

    // A maker that refuses still uses up its time.
    EXPECT_FALSE(store->queueFilm(0, FilmSeed("", std::nullopt, std::nullopt, "test")));
    EXPECT_TRUE(store->lastLine().starts_with("could not record: ")) << store->lastLine();
    ASSERT_TRUE(store->removeFilm(5));
    EXPECT_EQ(store->ledger().ops().back().at, t + 103);

    // Every recording is on disk, read back by a new store.
    auto again = make();
    EXPECT_EQ(again->ledger().document(), store->ledger().document());
    // The highest time has to survive a restart. A new store that began again from the clock alone
    // would hand out t once more.
    EXPECT_EQ(again->maxAtSeen(), t + 103);
}

// Bytes that cannot be decoded must not be lost and must not stop recording. The store renames the
// file and goes on with an empty ledger, so `blocked()` stays empty.
TEST_F(StoreTest, ACorruptAccountFileIsSetAsideAndTheNextRecordingStartsAfresh) {
    signIn("ana@example.com");
    write(accountFile("ana@example.com"), "{not a ledger");
    auto store = make();
    EXPECT_TRUE(store->lastLine().starts_with("local ledger refused and set aside: ")) << store->lastLine();
    EXPECT_FALSE(store->blocked());
    // `+=` on a path adds to the file name itself, where `/` would name something inside it. The
    // refused file therefore lies beside the account's file, with the UTC time in its name.
    fs::path aside = accountFile("ana@example.com");
    aside += ".refused-2027-01-15T08:00:00Z";
    EXPECT_EQ(read(aside), "{not a ledger");

    ASSERT_TRUE(store->follow(5, seed("Severance")));
    auto written = LedgerDocument::decode(read(accountFile("ana@example.com")));
    // Exactly one operation shows that the refused content was not carried over into the new file.
    ASSERT_EQ(written.ops.size(), 1u);
    EXPECT_EQ(written.ops[0].show, 5);
}

TEST_F(StoreTest, AMetaFileThatCannotBeWrittenBlocksTheRunEvenAcrossOwnerSwitches) {
    fs::create_directories(support / "ledger-meta.json");  // no rename replaces a folder, not even root's
    auto store = make();
    EXPECT_EQ(store->blocked(), "could not write ledger-meta.json");
    // Every recording is turned away while the store is blocked, and the last line repeats the
    // reason in brackets, so the cause can still be read after the first failure.
    EXPECT_FALSE(store->noteWatch("netflix", "Dark", "2027-01-15", 60));
    EXPECT_EQ(store->lastLine(), "not recorded: sync is blocked (could not write ledger-meta.json)");
    // Signing in changes which ledger file is in use, but the block belongs to the whole run. The
    // new owner's recordings are refused for the same reason and no account file appears.
    signIn("ana@example.com");
    EXPECT_FALSE(store->follow(1, seed("x")));
    EXPECT_EQ(store->lastLine(), "not recorded: sync is blocked (could not write ledger-meta.json)");
    EXPECT_FALSE(fs::exists(accountFile("ana@example.com")));
}

TEST_F(StoreTest, AFailedSaveKeepsThePreviousLedgerAndSaysSo) {
    auto store = make();
    ASSERT_TRUE(store->follow(1, seed("One")));
    // A copy taken before the failing call. Comparing with it later shows that the refused
    // operation was not left behind in memory.
    const LedgerDocument before = store->ledger().document();
    // Something takes the file's place with a folder.
    fs::remove(support / "ledger.json");
    // The inner folder keeps the one in the way from being empty, so it can neither be replaced by
    // a file nor removed as an empty folder.
    fs::create_directories(support / "ledger.json" / "inside");
    EXPECT_FALSE(store->follow(2, seed("Two")));
    EXPECT_TRUE(store->lastLine().starts_with("not recorded: could not write ledger.json: ")) << store->lastLine();
    EXPECT_EQ(store->ledger().document(), before);
    // The first failed save reports the write error itself. From then on the store is blocked, so
    // this call gets the "sync is blocked" wording with the same cause inside it.
    EXPECT_FALSE(store->unfollow(1));
    EXPECT_TRUE(store->lastLine().starts_with("not recorded: sync is blocked (could not write ledger.json: "));
}

TEST_F(StoreTest, TheAccountLessLedgerGoesToTheFirstAccountOnly) {
    // The first store lives only inside this lambda, so the one made further down has to read the
    // ledger from disk. The checks are EXPECT because ASSERT returns without a value, which a
    // lambda returning a string cannot do.
    const std::string base = [&] {
        auto store = make();
        EXPECT_TRUE(store->follow(10, seed("Local")));
        EXPECT_TRUE(store->meta().dirty);
        EXPECT_EQ(store->ledger().deviceID(), store->deviceId());
        return store->deviceId();
    }();
    // Four characters of "mac-" and twelve more make 16.
    EXPECT_EQ(base.size(), 16u);
    EXPECT_TRUE(base.starts_with("mac-"));

    int changed = 0;
    // Adoption is announced as a ledger change with `merged` at 0, because the operations were
    // this computer's own and nothing came from the account.
    auto watch = center.observe(MacLedger::ledgerChanged, [&](const Notification& n) {
        EXPECT_EQ(n.userInfo["merged"], 0);
        ++changed;
    });
    auto store = make();
    signIn("ana@example.com");
    // The sign-in alone moves nothing in this test; `ensureOwner` is the call that compares the
    // owner and hands the ledger over.
    ASSERT_TRUE(store->ensureOwner());
    EXPECT_EQ(changed, 1);
    const std::string ana = keyOf("ana@example.com");
    EXPECT_EQ(store->lastLine(), "this computer's watch history now belongs to the signed-in Marivone account");
    EXPECT_FALSE(fs::exists(support / "ledger.json"));
    EXPECT_EQ(store->ledger().opCount(), 1u);
    // The device id of an account's ledger is the computer's id, a dash and the first six
    // characters of the account key, so one computer has a different id in each account.
    EXPECT_EQ(store->ledger().deviceID(), base + "-" + ana.substr(0, 6));
    // `dirty` speaks for the account-less ledger, which is gone now. What still has to be sent is
    // noted under the account's key in `pendingOwners` instead.
    EXPECT_FALSE(store->meta().dirty);
    EXPECT_EQ(store->meta().pendingOwners, std::vector<std::string>{ana});
    EXPECT_EQ(marks.adopted, std::vector<std::string>{ana});
    EXPECT_TRUE(store->pushArmed()) << "the adopted changes are pending for the account";

    // A second account on this computer starts empty: nothing is adopted twice.
    signIn("bo@example.com");
    ASSERT_TRUE(store->ensureOwner());
    EXPECT_EQ(store->ledger().opCount(), 0u);
    EXPECT_EQ(marks.adopted.size(), 1u);

    // Signed out, the account-less ledger has a device id of its own.
    signedIn.signOut();
    ASSERT_TRUE(store->ensureOwner());
    // The bare id already stands on the operation that went to the first account. The "-local"
    // ending keeps later account-less operations apart from it.
    EXPECT_EQ(store->ledger().deviceID(), base + "-local");
    ASSERT_TRUE(store->seen(3, std::nullopt, std::nullopt, "https://example.com/watch"));
    auto local = LedgerDocument::decode(read(support / "ledger.json"));
    ASSERT_EQ(local.ops.size(), 1u);
    EXPECT_EQ(local.ops[0].dev, base + "-local");
    EXPECT_TRUE(store->meta().dirty);
}

// The file lacks `dirty`, and a partly filled meta file is not trusted for the fields it does
// have: the device id is replaced and `migrated` falls back to false.
TEST_F(StoreTest, AMetaFileWithoutItsFlagsGivesANewDeviceIdWrittenAtStart) {
    write(support / "ledger-meta.json", R"({"deviceId": "mac-aaaaaaaaaaaa", "migrated": true})");
    auto store = make();
    EXPECT_NE(store->deviceId(), "mac-aaaaaaaaaaaa");
    auto meta = nlohmann::json::parse(read(support / "ledger-meta.json"));
    EXPECT_EQ(meta["deviceId"], store->deviceId());
    EXPECT_EQ(meta["migrated"], false);
    // An empty list of pending owners is left out of the file, not written as an empty array.
    EXPECT_FALSE(meta.contains("pendingOwners"));

    // A whole meta file is kept as it is.
    write(support / "ledger-meta.json",
          R"({"deviceId": "mac-bbbbbbbbbbbb", "migrated": true, "dirty": true, "pendingOwners": ["00ff"]})");
    auto kept = make();
    EXPECT_EQ(kept->meta(), (MacLedger::Meta{"mac-bbbbbbbbbbbb", true, true, std::vector<std::string>{"00ff"}}));
}

TEST_F(StoreTest, FixturesModeChangesNoFile) {
    // Each thing set up here would make a normal run write: an account signed in, a dirty flag, a
    // ledger that cannot be read and an older file waiting for import.
    signIn("ana@example.com");
    write(support / "ledger-meta.json", R"({"deviceId": "mac-cccccccccccc", "migrated": false, "dirty": true})");
    write(support / "ledger.json", "{\"broken\"");
    write(support / "shows.json", "[]");
    // Maps each file name in the folder to its content, so a file added, renamed or changed makes
    // the two snapshots differ.
    auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(support)) files[entry.path().filename()] = read(entry.path());
        return files;
    };
    const auto before = snapshot();
    auto store = make(/*fixtures=*/true);
    EXPECT_EQ(store->deviceId(), "mac-cccccccccccc");
    EXPECT_FALSE(store->owner());
    EXPECT_FALSE(store->follow(1, seed("x")));
    EXPECT_EQ(store->lastLine(), "not recorded: fixture data is showing");
    EXPECT_EQ(store->migrateIfNeeded(support / "shows.json", support / "watch-days.json").kind, Kind::skipped);
    store->startSyncing();
    // `flush` has to answer even though there is nothing to send, and before it returns, since no
    // main loop runs here. A caller waiting for the answer would otherwise hang.
    bool answered = false;
    store->flush([&](bool) { answered = true; });
    EXPECT_TRUE(answered);
    EXPECT_TRUE(transport.calls.empty());
    EXPECT_EQ(snapshot(), before);
}

// The older Up Next files.
class ImportTest : public LedgerFixture {
protected:
    fs::path shows = support / "shows.json";
    fs::path watchDays = support / "watch-days.json";

    // Builds the time stamp of a backup's name in local time, such as 20270115-080000. Its 15
    // characters fit the buffer easily.
    static std::string stampAt(double wall) {
        std::time_t t = static_cast<std::time_t>(wall);
        std::tm parts{};
        localtime_r(&t, &parts);
        char text[32];
        std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
        return text;
    }
    // The name follows the test clock at the moment of the call. After `advance(1)` the same call
    // names a different file.
    fs::path backupOf(const std::string& stem) const {
        return support / (stem + ".pre-ledger-" + stampAt(time->wall()) + ".bak");
    }
    static std::string legacyShows() {
        return R"([{"tmdbID": 1399, "name": "Game of Thrones", "channelID": "hbo", "addedHow": "manual", "addedAt": 700000000,
                    "lastSeenSeason": 1, "lastSeenEpisode": 3}])";
    }
};

// Having nothing to import is also a final answer. The flag is set, so the second call is skipped
// without looking for the file again.
TEST_F(ImportTest, WithoutShowsJsonTheImportIsMarkedDoneAndNothingIsWritten) {
    auto store = make();
    auto result = store->migrateIfNeeded(shows, watchDays);
    EXPECT_EQ(result.kind, Kind::noLegacyFile);
    EXPECT_TRUE(store->meta().migrated);
    EXPECT_FALSE(fs::exists(support / "ledger.json"));
    EXPECT_EQ(store->migrateIfNeeded(shows, watchDays).kind, Kind::skipped);
}

TEST_F(ImportTest, ImportsOnceWithBackupsAndARetryInTheSameSecondWaits) {
    write(shows, legacyShows());
    auto store = make();
    // A backup of this very second is already there: never overwritten.
    write(backupOf("shows"), "an earlier backup");
    auto deferred = store->migrateIfNeeded(shows, watchDays);
    EXPECT_EQ(deferred.kind, Kind::deferred);
    EXPECT_TRUE(store->lastLine().starts_with("migration deferred: ")) << store->lastLine();
    EXPECT_EQ(read(backupOf("shows")), "an earlier backup");
    // A deferred import leaves the flag unset, which is what lets the next call try again.
    EXPECT_FALSE(store->meta().migrated);

    // One second later the stamp in the backup's name is new, so the name is free and the import
    // can go ahead.
    time->advance(1);
    auto done = store->migrateIfNeeded(shows, watchDays);
    ASSERT_EQ(done.kind, Kind::migrated) << done.reason;
    EXPECT_GE(done.count, 1);
    EXPECT_EQ(read(backupOf("shows")), legacyShows());
    // There was no watch-days.json, so there is nothing to back up under that name.
    EXPECT_FALSE(fs::exists(backupOf("watch-days")));
    EXPECT_EQ(read(shows), legacyShows()) << "the legacy file stays as it was";
    EXPECT_EQ(store->lastLine(), "migrated " + std::to_string(done.count) + " ops from shows.json");
    EXPECT_TRUE(store->meta().migrated);
    EXPECT_TRUE(store->pushArmed());
    EXPECT_EQ(store->generation(), 1);
    for (const auto& op : store->ledger().ops()) EXPECT_EQ(op.dev, store->deviceId());
    EXPECT_EQ(store->migrateIfNeeded(shows, watchDays).kind, Kind::skipped);
}

TEST_F(ImportTest, DataTheLedgerHoldsAlreadyIsSavedWithoutAPush) {
    write(shows, legacyShows());
    std::string deviceId;
    {
        // This store ends with the block, before its meta file is rewritten below. Its ledger.json
        // stays on disk and already holds the imported operations.
        auto first = make();
        ASSERT_EQ(first->migrateIfNeeded(shows, watchDays).kind, Kind::migrated);
        deviceId = first->deviceId();
    }
    // Same data again on a computer whose meta says nothing was imported.
    write(support / "ledger-meta.json", R"({"deviceId": ")" + deviceId + R"(", "migrated": false, "dirty": false})");
    // The first import took this second's backup name. Without the step the second one would be
    // deferred and never reach the comparison with the ledger.
    time->advance(1);
    auto store = make();
    auto result = store->migrateIfNeeded(shows, watchDays);
    ASSERT_EQ(result.kind, Kind::migrated);
    // The import still counts as done, but every operation was there already. With a count of 0
    // there is nothing to push and the generation does not move.
    EXPECT_EQ(result.count, 0);
    EXPECT_EQ(store->lastLine(), "migrated 0 ops from shows.json");
    EXPECT_FALSE(store->pushArmed());
    EXPECT_EQ(store->generation(), 0);
}

TEST_F(ImportTest, AFileThatNeverConvertsIsSkippedForGoodAndKept) {
    // The JSON breaks off in the middle of an object, so no later attempt could read it either.
    write(shows, "[{\"tmdbID\": ");
    auto store = make();
    auto result = store->migrateIfNeeded(shows, watchDays);
    EXPECT_EQ(result.kind, Kind::unreadable);
    // The result counts as ready although nothing was imported, so a damaged old file does not
    // hold up whatever waits for the import.
    EXPECT_TRUE(result.ready());
    EXPECT_EQ(store->lastLine(), "migration skipped: " + result.reason);
    EXPECT_TRUE(store->meta().migrated);
    EXPECT_EQ(read(shows), "[{\"tmdbID\": ");
    EXPECT_EQ(read(backupOf("shows")), "[{\"tmdbID\": ");
    // With the clock moved on, a second backup would have a free name. The skip therefore comes
    // from the `migrated` flag and not from a name already taken.
    time->advance(1);
    EXPECT_EQ(store->migrateIfNeeded(shows, watchDays).kind, Kind::skipped) << "no second backup on the next start";
}

}  // namespace
}  // namespace orlen::ledgertest
