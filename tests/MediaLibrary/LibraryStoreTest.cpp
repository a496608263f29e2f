// The library store on real SQLite files (Debian's SQLite, whatever its age).
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sqlite3.h>
#include <thread>

#include "MediaLibrary/LibraryStore.hpp"
#include "support/FileBytes.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

// A second connection of the test's own, for set-ups and checks the store
// does not offer.
class Raw {
public:
    // sqlite3_open makes a file that is not there, so a test can lay down an older layout before
    // the store ever opens it.
    explicit Raw(const fs::path& p) { EXPECT_EQ(sqlite3_open(p.c_str(), &db_), SQLITE_OK); }
    ~Raw() { sqlite3_close(db_); }
    // Takes several statements in one string, as the trigger and upgrade set-ups do. SQLite
    // allocates the error text, so it is printed first and then released; sqlite3_free accepts the
    // null left by a success.
    void exec(const std::string& sql) {
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << " in " << sql;
        sqlite3_free(err);
    }
    // The first column of every row, NULL as "<null>".
    std::vector<std::string> column(const std::string& sql) {
        // A statement that does not prepare leaves s null: the test is marked failed, the loop is
        // skipped, finalizing null does nothing, and the caller gets an empty list.
        std::vector<std::string> out;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db_);
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            // SQLite converts numbers to text here, so callers compare strings throughout. The
            // pointer lasts only until the next step or the finalize, hence the copy into out.
            auto t = sqlite3_column_text(s, 0);
            out.emplace_back(t ? reinterpret_cast<const char*>(t) : "<null>");
        }
        sqlite3_finalize(s);
        return out;
    }
    std::string one(const std::string& sql) {
        auto c = column(sql);
        return c.empty() ? "<none>" : c[0];
    }

private:
    sqlite3* db_ = nullptr;
};

// Gives each test an empty folder and a database path in it. Stores and Raw connections are locals
// of the test body, so they close before TearDown deletes the folder.
class Store : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::freshFolder("library");
        file = folder / "library.sqlite";
    }
    void TearDown() override { fs::remove_all(folder); }
    // A failed open records the error's text and returns null, so a test that goes on to use the
    // store must stop at null first.
    std::unique_ptr<LibraryStore> open(LibraryStore::Options options = {}) {
        auto s = LibraryStore::open(file, std::move(options));
        EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().shown());
        return s ? std::move(*s) : nullptr;
    }
    static MediaItem video(std::string path, std::int64_t size = 10, double modified = 1'700'000'000.25) {
        return MediaItem{std::move(path), MediaKind::video, size, modified};
    }
    fs::path folder, file;
};

const std::vector<std::string> fullLayout{"path",         "kind",         "size",       "modified",        "added",
                                          "matched_title", "matched_year", "artwork_path", "match_source",  "match_id",
                                          "matched_at",   "match_failed_at", "match_note", "matched_series"};

// The library is the user's own: a new file and its journals are 0600
// whatever the umask, and one an earlier version left readable by everyone
// is narrowed with its journals as it opens.
TEST_F(Store, TheFileAndItsJournalsAreTheUsersAlone) {
    // SQLite names both journals by adding a suffix to the whole file name, giving
    // library.sqlite-wal rather than a replaced extension.
    const fs::path wal = file.string() + "-wal", shm = file.string() + "-shm";
    {
        auto store = open();
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->upsert(video("/m/a.mkv")));
        // Checked while the store is still open, because SQLite removes both journals when the
        // last connection to the file closes.
        for (const auto& made : {file, wal, shm}) EXPECT_EQ(test::modeOf(made), 0600u) << made;
    }
    // Stays open to the end of the test. Closing it would delete the journals that the loop below
    // widens and the store must then narrow.
    Raw earlier(file);
    earlier.exec("PRAGMA journal_mode=WAL; CREATE TABLE kept(x); INSERT INTO kept VALUES (1);");
    for (const auto& left : {file, wal, shm}) {
        ASSERT_TRUE(fs::exists(left)) << left;
        fs::permissions(left, fs::perms(0644));
    }
    auto store = open();
    ASSERT_TRUE(store);
    for (const auto& narrowed : {file, wal, shm}) EXPECT_EQ(test::modeOf(narrowed), 0600u) << narrowed;
}

// A checkpoint through a connection of its own puts what the open store
// wrote into the database file itself: a copy of the file without its log
// holds the rows (before it, they are in the log alone). A file that is not
// there is not made.
TEST_F(Store, ACheckpointAsideLeavesTheRowsInTheFileWhileTheStoreStaysOpen) {
    auto store = open();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->upsertAll(std::vector{video("/m/a.mkv"), video("/m/b.mkv")}));
    // Copies the database without its -wal under a new name, so SQLite finds no log beside the
    // copy and reads only what is in the file itself. The table is looked for first because its
    // creation may also still be in the log, where selecting from it would fail the test.
    auto fileAlone = [&](const char* name) {
        const fs::path copy = folder / name;
        fs::copy_file(file, copy);
        Raw raw(copy);
        if (raw.one("SELECT count(*) FROM sqlite_master WHERE name = 'items';") != "1") return std::vector<std::string>{};
        return raw.column("SELECT path FROM items ORDER BY path;");
    };
    EXPECT_EQ(fileAlone("before.sqlite"), (std::vector<std::string>{}));
    ASSERT_TRUE(LibraryStore::checkpoint(file)) << "the checkpoint failed";
    EXPECT_EQ(fileAlone("after.sqlite"), (std::vector<std::string>{"/m/a.mkv", "/m/b.mkv"}));
    // The store goes on writing and reading as before.
    ASSERT_TRUE(store->upsert(video("/m/c.mkv")));
    auto counts = store->counts();
    ASSERT_TRUE(counts);
    // Two rows from before the checkpoint and one after it; the sum leaves aside which kind each
    // half of the pair counts.
    EXPECT_EQ(counts->first + counts->second, 3);

    const fs::path missing = folder / "none.sqlite";
    auto refused = LibraryStore::checkpoint(missing);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), LibraryStore::Err::open(missing.string()));
    // SQLite creates missing files by default, so the error alone would not show that nothing was
    // left behind.
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(Store, UpgradesAFiveColumnFileInOrderAndBackfillsSeries) {
    {
        Raw raw(file);
        raw.exec("CREATE TABLE items(path TEXT PRIMARY KEY,kind TEXT NOT NULL,size INTEGER NOT NULL,"
                 "modified REAL NOT NULL,added REAL NOT NULL DEFAULT 0);"
                 "INSERT INTO items(path,kind,size,modified) VALUES('/m/a.mkv','video',1,2);");
    }
    // The store is a temporary, closed again within this statement. This first open only has to
    // add the nine missing columns.
    ASSERT_TRUE(open());
    Raw raw(file);
    EXPECT_EQ(raw.column("SELECT name FROM pragma_table_info('items') ORDER BY cid;"), fullLayout);
    // One row for each case of the backfill. The first has the tmdb-tv source and text before ",
    // season", giving "Show". The others stay NULL: /m/b.mkv has nothing before the comma,
    // /m/c.mkv has another source, and /m/d.mkv has no season part.
    raw.exec("UPDATE items SET match_source='tmdb-tv',match_note='Show, season 2, episode 4';"
             "INSERT INTO items(path,kind,size,modified,match_source,match_note) VALUES"
             "('/m/b.mkv','video',1,2,'tmdb-tv',', season 1, episode 1'),"
             "('/m/c.mkv','video',1,2,'tmdb','Other, season 3, episode 1'),"
             "('/m/d.mkv','video',1,2,'tmdb-tv','No season here');");
    // Kept to show that opening a file already in the full layout fills in values without altering
    // the table again.
    std::string schema = raw.one("SELECT sql FROM sqlite_master WHERE name='items';");
    ASSERT_TRUE(open());
    EXPECT_EQ(raw.column("SELECT matched_series FROM items ORDER BY path;"),
              (std::vector<std::string>{"Show", "<null>", "<null>", "<null>"}));
    EXPECT_EQ(raw.one("SELECT sql FROM sqlite_master WHERE name='items';"), schema);
    EXPECT_EQ(raw.one("SELECT COUNT(*) FROM sqlite_master;"), "2");  // the table and its key's index
}

TEST_F(Store, InsertsStampTimesOnThisSQLiteAndUpsertKeepsAddedAndTheMatch) {
    auto store = open();
    ASSERT_TRUE(store->upsert(video("/m/a.mkv")));
    Raw raw(file);
    // Whole seconds from SQLite's own clock; the tolerance of 5 covers the dropped fraction and a
    // slow run.
    double now = std::stod(raw.one("SELECT strftime('%s','now');"));
    double added = std::stod(raw.one("SELECT added FROM items;"));
    EXPECT_NEAR(added, now, 5);
    // A REAL column still stores text that does not read as a number as text, so the type is
    // checked as well as the value.
    EXPECT_EQ(raw.one("SELECT typeof(added) FROM items;"), "real");
    LibraryStore::Match match{"A Film", "2019", "/art/a.jpg", "tmdb", "42", "Matched by name.", std::nullopt};
    ASSERT_TRUE(store->setMatch("/m/a.mkv", match));
    // quote() writes a real with enough digits to tell two stamps apart, so a time stamped anew by
    // the second upsert would change this string.
    std::string before = raw.one("SELECT quote(added)||quote(matched_at)||matched_title||artwork_path FROM items;");
    ASSERT_TRUE(store->upsert(video("/m/a.mkv", 99, 5.5)));
    EXPECT_EQ(raw.one("SELECT quote(added)||quote(matched_at)||matched_title||artwork_path FROM items;"), before);
    // The same upsert did take effect: size and modified are the new ones, while the stamps and
    // the match stayed.
    EXPECT_EQ(raw.one("SELECT size||' '||modified FROM items;"), "99 5.5");
    EXPECT_NE(raw.one("SELECT matched_at FROM items;"), "<null>");

    ASSERT_TRUE(store->upsert(video("/m/b.mkv")));
    // No note is given, yet the time of the failure must be stamped, since that is what keeps the
    // row out of needingMatch.
    ASSERT_TRUE(store->setMatchFailed("/m/b.mkv", std::nullopt));
    EXPECT_NE(raw.one("SELECT match_failed_at FROM items WHERE path='/m/b.mkv';"), "<null>");
    auto waiting = store->needingMatch(std::nullopt, 10);
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(waiting->empty());  // matched and refused rows are not looked up again
    // An update of a path without a row is no error.
    EXPECT_TRUE(store->setManualTitle("/m/none.mkv", "x"));
}

TEST_F(Store, ManualTitlesKeepArtworkAndLeaveTheAttentionListWhenIllustrated) {
    auto store = open();
    // Four states: a gets artwork and a title and leaves the list, b gets a title only, c stays
    // untouched, and d is looked up without success.
    for (auto p : {"/m/a.mkv", "/m/b.mkv", "/m/c.mkv", "/m/d.mkv"}) ASSERT_TRUE(store->upsert(video(p)));
    ASSERT_TRUE(store->setArtwork("/m/a.mkv", "/art/a.jpg", std::nullopt));
    ASSERT_TRUE(store->setManualTitle("/m/a.mkv", "Alpha"));
    ASSERT_TRUE(store->setManualTitle("/m/b.mkv", "Beta"));
    ASSERT_TRUE(store->setMatchFailed("/m/d.mkv", std::nullopt));
    auto attention = store->needingAttention(100);
    ASSERT_TRUE(attention);
    ASSERT_EQ(attention->size(), 3u);
    // Rows without a title first, then by path.
    EXPECT_EQ((*attention)[0].path, "/m/c.mkv");
    EXPECT_EQ((*attention)[0].note, "Not looked up yet.");
    EXPECT_EQ((*attention)[1].path, "/m/d.mkv");
    EXPECT_EQ((*attention)[1].note, "We looked this one up and found nothing we were confident about.");
    EXPECT_EQ((*attention)[2].path, "/m/b.mkv");
    EXPECT_TRUE((*attention)[2].isNamed);
    EXPECT_EQ((*attention)[2].displayTitle, "Beta");
    EXPECT_EQ((*attention)[2].note, "You named this one.");
    EXPECT_EQ((*attention)[2].source, "manual");
    Raw raw(file);
    // The title was set after the artwork, so this shows that naming a file does not clear its
    // picture.
    EXPECT_EQ(raw.one("SELECT artwork_path FROM items WHERE path='/m/a.mkv';"), "/art/a.jpg");
}

TEST_F(Store, ClearRefusalsResetsOnlyRefusedVideosThatAreNeitherKeptNorRefusedByThePredicate) {
    // Declared before the store, whose callback holds a reference to it, so it is destroyed after
    // the store.
    std::vector<std::string> statements;
    auto store = open({[&](std::string_view sql) { statements.emplace_back(sql); }});
    ASSERT_TRUE(store->upsert(video("/m/keep.mkv")));
    ASSERT_TRUE(store->upsert(video("/m/retry.mkv")));
    ASSERT_TRUE(store->upsert(video("/m/refused-by-predicate.mkv")));
    ASSERT_TRUE(store->upsert(MediaItem{"/m/song.mp3", MediaKind::audio, 1, 1}));
    // Matched against match_note as an SQL LIKE pattern, where % stands for any run of characters.
    std::vector<std::string> keep{"no trusted%"};
    auto count = store->clearRefusals(keep, [](const std::string&) { return true; });
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 0);
    // With nothing refused yet, the call must return 0 without even starting a transaction.
    EXPECT_TRUE(std::none_of(statements.begin(), statements.end(), [](auto& s) { return s.starts_with("BEGIN"); }));

    ASSERT_TRUE(store->setMatchFailed("/m/keep.mkv", "No trusted match for this name."));  // LIKE ignores ASCII case
    ASSERT_TRUE(store->setMatchFailed("/m/retry.mkv", "Too vague."));
    ASSERT_TRUE(store->setMatchFailed("/m/refused-by-predicate.mkv", "Too vague."));
    ASSERT_TRUE(store->setMatchFailed("/m/song.mp3", "Too vague."));
    count = store->clearRefusals(keep, [](const std::string& p) { return p != "/m/refused-by-predicate.mkv"; });
    ASSERT_TRUE(count);
    // Of four refused rows only /m/retry.mkv qualifies: one is kept by its note, one is turned
    // down by the predicate, and the song is not a video.
    EXPECT_EQ(*count, 1);
    Raw raw(file);
    EXPECT_EQ(raw.column("SELECT path||' '||ifnull(match_note,'-') FROM items ORDER BY path;"),
              (std::vector<std::string>{"/m/keep.mkv No trusted match for this name.",
                                        "/m/refused-by-predicate.mkv Too vague.", "/m/retry.mkv -", "/m/song.mp3 Too vague."}));
}

TEST_F(Store, AFailedClearRefusalsRollsBackWithoutLosingAnotherThreadsWrite) {
    auto store = open();
    for (auto p : {"/m/a.mkv", "/m/b.mkv", "/m/z.mkv"}) {
        ASSERT_TRUE(store->upsert(video(p)));
        ASSERT_TRUE(store->setMatchFailed(p, "Too vague."));
    }
    ASSERT_TRUE(store->upsert(video("/m/named.mkv")));
    {
        Raw raw(file);
        // The trigger is stored in the database, so it also acts on the store's connection. It
        // fires when clearing sets the note of z to NULL. RAISE(ABORT) undoes only the failing
        // statement and leaves the transaction open, so restoring a and b takes a rollback by the
        // store.
        raw.exec("CREATE TRIGGER refuse BEFORE UPDATE ON items WHEN old.path='/m/z.mkv' AND new.match_note IS NULL "
                 "BEGIN SELECT RAISE(ABORT,'refused by the test'); END;");
    }
    std::thread other;
    std::atomic<bool> otherDone{false};
    std::optional<LibraryStore::Result<void>> otherResult;
    auto result = store->clearRefusals({}, [&](const std::string&) {
        // The predicate serves as a hook into the middle of clearRefusals. It can be called for
        // several rows, but a started thread stays joinable until joined, so only one is made.
        if (!other.joinable()) {
            // Another caller names a file while the refusals are being cleared.
            other = std::thread([&] {
                otherResult = store->setManualTitle("/m/named.mkv", "Named meanwhile");
                otherDone = true;
            });
        }
        return true;
    });
    // Joined before otherResult is read, since the thread writes it. The three refused rows see to
    // it that the predicate ran and there is a thread to join.
    other.join();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), LibraryStore::Err::sql("step clearRefusals update"));
    EXPECT_EQ(result.error().shown(), "sql(\"step clearRefusals update\")");
    ASSERT_TRUE(otherResult && *otherResult);
    Raw raw(file);
    EXPECT_EQ(raw.column("SELECT ifnull(match_note,'-') FROM items WHERE path IN ('/m/a.mkv','/m/b.mkv','/m/z.mkv');"),
              (std::vector<std::string>{"Too vague.", "Too vague.", "Too vague."}));
    // The other thread's title outlives the rollback, so its write was not swept into the failed
    // transaction.
    EXPECT_EQ(raw.one("SELECT matched_title FROM items WHERE path='/m/named.mkv';"), "Named meanwhile");
}

TEST_F(Store, UpsertAllEqualsOneUpsertPerFileAndCommitsTheRowsBeforeAFailure) {
    std::vector<MediaItem> items;
    // Counting from 10000 keeps every name at five digits, so the order of the paths as text is
    // also their order as numbers.
    for (int i = 0; i < 1100; ++i) items.push_back(video("/m/" + std::to_string(10000 + i) + ".mkv", i, i + 0.5));
    items.push_back(MediaItem{"/m/song.mp3", MediaKind::audio, 3, 4});
    {
        auto store = open();
        ASSERT_TRUE(store->upsertAll(items));
        // The reference: the same 1,101 items written one upsert at a time to a second file, then
        // compared as whole lists.
        auto one = LibraryStore::open(folder / "one.sqlite");
        ASSERT_TRUE(one);
        for (const auto& i : items) ASSERT_TRUE((*one)->upsert(i));
        EXPECT_EQ(store->list(100000), (*one)->list(100000));
        // A second pass with one change rewrites that row only.
        Raw raw(file);
        std::string before = raw.one("SELECT group_concat(added) FROM items WHERE path<>'/m/10001.mkv';");
        items[1].sizeBytes = 777;
        ASSERT_TRUE(store->upsertAll(items));
        EXPECT_EQ(raw.one("SELECT size FROM items WHERE path='/m/10001.mkv';"), "777");
        EXPECT_EQ(raw.one("SELECT group_concat(added) FROM items WHERE path<>'/m/10001.mkv';"), before);
    }
    // The block above has closed every connection to this file, so the next open starts from an
    // empty database.
    fs::remove(file);
    auto store = open();
    {
        Raw raw(file);
        // /m/11050.mkv is item 1050, counted from 0, so exactly 1,050 videos come before the
        // refused one.
        raw.exec("CREATE TRIGGER refuse BEFORE INSERT ON items WHEN new.path='/m/11050.mkv' "
                 "BEGIN SELECT RAISE(ABORT,'refused by the test'); END;");
    }
    auto result = store->upsertAll(items);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), LibraryStore::Err::sql("step upsert"));
    auto counts = store->counts();
    ASSERT_TRUE(counts);
    // Audio first, then video. The rows before the failure stay, unlike in clearRefusals, and the
    // song after it was never reached.
    EXPECT_EQ(*counts, (std::pair<std::int64_t, std::int64_t>{0, 1050}));
}

TEST_F(Store, NeedingMatchAmongPathsQueriesBatchesOf500UntilTheLimit) {
    std::vector<std::string> statements;
    // Keeps only the lookups by needingMatch, so the statements of the upserts do not upset the
    // counts below.
    auto store = open({[&](std::string_view sql) {
        if (sql.starts_with("SELECT path,kind,size,modified")) statements.emplace_back(sql);
    }});
    std::vector<MediaItem> items;
    std::vector<std::string> paths;
    for (int i = 1199; i >= 0; --i) {
        paths.push_back("/m/" + std::to_string(10000 + i) + ".mkv");
        items.push_back(video(paths.back()));
    }
    ASSERT_TRUE(store->upsertAll(items));
    ASSERT_TRUE(store->setMatchFailed("/m/10000.mkv", std::nullopt));
    auto all = store->needingMatch(paths, MediaKind::video, 5000);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 1199u);
    // 1,200 paths make batches of 500, 500 and 200. The refused /m/10000.mkv still takes a place
    // in a batch but is missing from the 1,199 results.
    ASSERT_EQ(statements.size(), 3u);
    auto params = [](const std::string& s) { return std::count(s.begin(), s.end(), '?'); };
    EXPECT_EQ(params(statements[0]), 501);  // the kind and 500 paths
    EXPECT_EQ(params(statements[2]), 201);
    statements.clear();
    auto ten = store->needingMatch(paths, std::nullopt, 10);
    ASSERT_TRUE(ten);
    EXPECT_EQ(ten->size(), 10u);
    // The first batch already yields ten rows, so the other two are not queried.
    EXPECT_EQ(statements.size(), 1u);
    statements.clear();
    // No paths, or a limit of zero, gives an empty success without any SQL being run.
    EXPECT_TRUE(store->needingMatch(std::vector<std::string>{}, std::nullopt, 10)->empty());
    EXPECT_TRUE(store->needingMatch(paths, std::nullopt, 0)->empty());
    EXPECT_TRUE(statements.empty());
    auto audio = store->needingMatch(MediaKind::audio, 10);
    ASSERT_TRUE(audio);
    EXPECT_TRUE(audio->empty());
}

TEST_F(Store, DisplayTitlesCountsAndLimits) {
    auto store = open();
    EXPECT_EQ(*store->counts(), (std::pair<std::int64_t, std::int64_t>{0, 0}));
    // An extension inside the name separates the two title rules: listEnriched drops both ".mkv"
    // and shows "A.B", while needingAttention drops only the last and shows "A.mkv.B".
    ASSERT_TRUE(store->upsert(video("/m/A.mkv.B.mkv")));
    ASSERT_TRUE(store->upsert(video("/m/Film.2019.mkv")));
    auto enriched = store->listEnriched(10);
    ASSERT_TRUE(enriched);
    std::vector<std::string> titles;
    for (auto& e : *enriched) titles.push_back(e.displayTitle);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"A.B", "Film.2019"}));
    auto attention = store->needingAttention(10);
    ASSERT_TRUE(attention);
    EXPECT_EQ((*attention)[0].displayTitle, "A.mkv.B");
    EXPECT_EQ((*attention)[1].displayTitle, "Film.2019");
    EXPECT_EQ((*attention)[1].filename, "Film.2019.mkv");
    EXPECT_EQ(LibraryStore::enrichedDisplayTitle("/m/README"), "README");
    EXPECT_EQ(*store->counts(), (std::pair<std::int64_t, std::int64_t>{0, 2}));
    EXPECT_EQ(store->list(1)->size(), 1u);
    // Limits must fit a signed 32-bit integer: 2,147,483,648 is one above the range, and the next
    // line's -2,147,483,649 is one below it. Both are refused rather than cut down.
    EXPECT_FALSE(store->list(std::int64_t{1} << 31));
    EXPECT_FALSE(store->list(-(std::int64_t{1} << 31) - 1));
    EXPECT_EQ(store->list(-1)->size(), 2u);  // SQLite's negative limit: no limit
}

TEST_F(Store, BadFilesGiveClearErrorsAndAreLeftAsTheyWere) {
    // No SQLite header, so the failure is SQLite's own message, reported as an sql error and not
    // an open error.
    std::string garbage(4096, 'x');
    std::ofstream(file, std::ios::binary) << garbage;
    auto store = LibraryStore::open(file);
    ASSERT_FALSE(store);
    EXPECT_EQ(store.error().shown(), "sql(\"file is not a database\")");
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);

    // SQLite can create a file but not the folder for it, so this fails at the open itself and the
    // error carries the path.
    auto missing = folder / "no-such-folder" / "library.sqlite";
    auto unopened = LibraryStore::open(missing);
    ASSERT_FALSE(unopened);
    EXPECT_EQ(unopened.error().shown(), "open(\"" + missing.string() + "\")");
}

}  // namespace
}  // namespace orlen
