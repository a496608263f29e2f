// Watch progress: the policy's pure rules and the store on real SQLite files.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <sqlite3.h>

#include "MediaLibrary/ProgressStore.hpp"
#include "support/FileBytes.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
// Non-finite inputs for the policy tables. A NaN compares false with every number, so a plain
// range check such as "position < 0" would let it pass; the tables therefore feed it in on
// purpose.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

PlaybackProgress progress(double position, double duration, bool finished = false) {
    PlaybackProgress p;
    p.position = position;
    p.duration = duration;
    p.finished = finished;
    return p;
}

// Wall time in seconds since 1970, the unit of a row's updatedAt. It is read after the write, so
// stamps are compared with a tolerance of one second and not for equality.
double now() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The key is the peer, one byte of value 1, then the item: 3 + 1 + 2 = 6 bytes for the first case.
// The literal is split before "a1" because a hex escape takes every hex digit that follows it. A
// separator byte inside the peer goes through unchanged.
TEST(ProgressPolicy, KeyJoinsPeerAndItemWithoutEscaping) {
    EXPECT_EQ(ProgressPolicy::key("Den", "a1"), std::string("Den\x01" "a1", 6));
    EXPECT_EQ(ProgressPolicy::key("a\x01" "b", "c"), "a\x01" "b\x01" "c");
}

// Recording needs both 15 s and 1 % of the duration, limits included: 15 of 3600 is 0.4 % and is
// refused, 36 of 3600 is exactly 1 % and is kept, 15 of 1000 meets both. A finish overrides the
// floor of 15 s, so 14 of 14.5 (96.6 %) is worth recording. A zero duration, a negative position
// and non-finite numbers are neither worth recording nor finished, while a position past the end
// counts as finished.
TEST(ProgressPolicy, RecordingAndFinishingThresholds) {
    struct Case {
        double position, duration;
        bool worth, finished;
    } cases[] = {
        {14.9, 3600, false, false}, {15, 3600, false, false},  // below 1 %
        {36, 3600, true, false},    {100, 105, true, true},    // 95.2 %
        {14, 14.5, true, true},                                // a finish below 15 s
        {15, 1000, true, false},    {10, 0, false, false},     {-1, 100, false, false},
        {nan, 100, false, false},   {50, inf, false, false},   {inf, 100, false, false},
        {200, 100, true, true},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ProgressPolicy::worthRecording(c.position, c.duration), c.worth) << c.position << "/" << c.duration;
        EXPECT_EQ(ProgressPolicy::isFinished(c.position, c.duration), c.finished) << c.position << "/" << c.duration;
    }
}

// The fraction is held between 0 and 1 and is 0 where it can't be computed, as for 10 of 0 or a
// NaN. The resume point is stricter: it falls back to 0 for a finished row, for a position at or
// past the end, and for a start too short to matter, such as 14.9 of 3600.
TEST(PlaybackProgress, FractionRemainingAndResumePoint) {
    struct Case {
        double position, duration;
        bool finished;
        double fraction, resume;
    } cases[] = {
        {50, 100, false, 0.5, 50}, {150, 100, false, 1, 0},  {10, 0, false, 0, 0},   {-5, 100, false, 0, 0},
        {14, 3600, false, 14.0 / 3600, 0}, {14.9, 3600, false, 14.9 / 3600, 0}, {600, 3600, false, 600.0 / 3600, 600},
        {600, 3000, false, 0.2, 600}, {3000, 3000, false, 1, 0}, {600, 3600, true, 600.0 / 3600, 0},
        {nan, 100, false, 0, 0},
    };
    for (auto& c : cases) {
        auto p = progress(c.position, c.duration, c.finished);
        EXPECT_DOUBLE_EQ(p.fraction(), c.fraction) << c.position << "/" << c.duration;
        // Being in progress depends on the flag and the fraction alone. 3000 of 3000 without the
        // flag is therefore still in progress, although its resume point is 0.
        EXPECT_EQ(p.inProgress(), !c.finished && c.fraction > 0) << c.position;
        EXPECT_EQ(ProgressPolicy::resumePoint(&p), c.resume) << c.position << "/" << c.duration;
    }
    // A null pointer means that there is no progress for the item, and playback then starts at the
    // beginning.
    EXPECT_EQ(ProgressPolicy::resumePoint(nullptr), 0);
    // Remaining time never goes negative: 100 - 150 gives 0, and so does a NaN position, so that a
    // label can be made from it without further checks.
    EXPECT_EQ(progress(150, 100).remaining(), 0);
    EXPECT_EQ(progress(nan, 100).remaining(), 0);
    EXPECT_EQ(progress(40, 100).remaining(), 60);
}

// The time left is rounded to whole minutes with halves going up: 90 s gives 2 min, 30 s gives 1
// min, and 29 s gives 0, which reads "Almost done". An hour's zero minutes are dropped. The
// finished flag comes before any arithmetic, so 10 of 7200 is "Watched". Infinite and huge
// durations get a text without a number, since converting such a double to an integer type is
// undefined.
TEST(PlaybackProgress, RemainingLabel) {
    struct Case {
        double position, duration;
        bool finished;
        std::string want;
    } cases[] = {
        {0, 7200, false, "2 hr left"},          {30, 3600, false, "1 hr left"},  // 59.5 min round up
        {0, 5400, false, "1 hr 30 min left"},   {0, 25, false, "Almost done"},
        {0, 29, false, "Almost done"},          {0, 30, false, "1 min left"},
        {0, 90, false, "2 min left"},           {0, 720, false, "12 min left"},
        {0, 3900, false, "1 hr 5 min left"},    {0, 3540, false, "59 min left"},
        {10, 7200, true, "Watched"},            {500, 100, false, "Almost done"},
        {0, inf, false, "In progress"},         {0, 1e300, false, "In progress"},
    };
    for (auto& c : cases) EXPECT_EQ(progress(c.position, c.duration, c.finished).remainingLabel(), c.want) << c.duration;
}

// Gives each test a new folder and an open store in it. The path is kept beside the store because
// some tests close and reopen the file, or look into it through an SQLite connection of their own.
class Progress : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests may use the store
    // without checking it for null.
    void SetUp() override {
        folder = test::freshFolder("progress");
        path = folder / "progress.sqlite";
        auto opened = ProgressStore::open(path);
        ASSERT_TRUE(opened) << opened.error().shown();
        store = std::move(*opened);
    }
    // The store goes first, so that the folder is removed only after its owner has let go of the
    // database. The reset does nothing where the store is already gone, as after a test that
    // closed it itself.
    void TearDown() override {
        store.reset();
        fs::remove_all(folder);
    }
    // Uses EXPECT because the ASSERT macros can't be used in a function that returns a value. A
    // failed snapshot is thus reported and then read as an empty map. The map comes back by value,
    // so callers copy a row out of it with "auto" and don't keep a reference into the temporary.
    std::map<std::string, PlaybackProgress> rows() {
        auto s = store->snapshot();
        EXPECT_TRUE(s);
        return s ? *s : std::map<std::string, PlaybackProgress>{};
    }
    fs::path folder, path;
    std::unique_ptr<ProgressStore> store;
};

TEST_F(Progress, TheFileIsTheUsersAlone) {
    ASSERT_TRUE(store->markWatched("", "a", "Heat", "movie", 100));
    EXPECT_EQ(test::modeOf(path), 0600u);
    store.reset();
    // The mode is widened while no store is open, which shows that opening an existing file
    // narrows it again and that 0600 isn't set only at creation.
    fs::permissions(path, fs::perms(0644));
    ASSERT_TRUE(ProgressStore::open(path));
    EXPECT_EQ(test::modeOf(path), 0600u);
}

TEST_F(Progress, MakesTheTableWithItsColumnsInOrder) {
    EXPECT_TRUE(rows().empty());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // "notnull" has to be quoted because NOTNULL is a keyword in SQLite. The four selected columns
    // are read below by their index, 0 to 3, in this order.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('progress')", -1, &s, nullptr),
              SQLITE_OK);
    std::string columns;
    while (sqlite3_step(s) == SQLITE_ROW) {
        columns += reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        columns += ":";
        columns += reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        // A star marks a primary key column and an exclamation mark one that is NOT NULL. The key
        // is tested first, so a star says nothing about NOT NULL.
        columns += sqlite3_column_int(s, 3) ? "*" : (sqlite3_column_int(s, 2) ? "!" : "");
        columns += " ";
    }
    // The statement has to be finalized before the close; with a statement still open,
    // sqlite3_close refuses and the connection would leak.
    sqlite3_finalize(s);
    sqlite3_close(db);
    EXPECT_EQ(columns,
              "key:TEXT* peer:TEXT! item_id:TEXT! title:TEXT! kind:TEXT! position:REAL! duration:REAL! "
              "updated:REAL! finished:INTEGER! ");
}

// The result has two layers: an error means that the database failed, while a value of false means
// that the report was refused by the policy and nothing was written. A finish is stored at the
// full duration and not at the reported position: 100 of 105 is kept as 105.
TEST_F(Progress, RecordsOnlyWhatIsWorthRecording) {
    struct Case {
        std::string id;
        double position, duration;
        bool written;
        double storedPosition;
        bool finished;
    } cases[] = {
        {"a", 14.9, 3600, false, 0, false}, {"b", 15, 3600, false, 0, false},  {"c", 36, 3600, true, 36, false},
        {"d", 100, 105, true, 105, true},   {"e", 14, 14.5, true, 14.5, true}, {"f", 20, 0, false, 0, false},
        {"g", -1, 100, false, 0, false},    {"h", inf, 100, false, 0, false},  {"i", 20, nan, false, 0, false},
    };
    for (auto& c : cases) {
        auto r = store->record("Den", c.id, "Title " + c.id, "video", c.position, c.duration);
        ASSERT_TRUE(r) << r.error().shown();
        EXPECT_EQ(*r, c.written) << c.id;
    }
    auto all = rows();
    for (auto& c : cases) {
        auto it = all.find(ProgressPolicy::key("Den", c.id));
        ASSERT_EQ(it != all.end(), c.written) << c.id;
        // For a refused report the iterator is the end of the map, so the field checks must not be
        // reached.
        if (!c.written) continue;
        EXPECT_EQ(it->second.position, c.storedPosition) << c.id;
        EXPECT_EQ(it->second.duration, c.duration) << c.id;
        EXPECT_EQ(it->second.finished, c.finished) << c.id;
        EXPECT_EQ(it->second.peer, "Den");
        EXPECT_EQ(it->second.itemID, c.id);
        EXPECT_EQ(it->second.title, "Title " + c.id);
        EXPECT_NEAR(it->second.updatedAt, now(), 1.0) << "updated is seconds since 1970 from the database's clock";
    }
    // Only c, d and e are written. The count would also catch a row stored under a key that the
    // loop never looks up.
    EXPECT_EQ(all.size(), 3u);
}

TEST_F(Progress, ALaterReportOverwritesAFinishButKeepsTheFirstKind) {
    ASSERT_TRUE(store->markWatched("Den", "x", "Old title", "video", 3600));
    auto watched = rows().at(ProgressPolicy::key("Den", "x"));
    EXPECT_EQ(watched.position, 3600);
    EXPECT_TRUE(watched.finished);
    // Put the stamp in the past, so that the next write visibly renews it.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "UPDATE progress SET updated = 1000", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // 300 of 3600 is 8.3 %, enough to be recorded and far from a finish, so the row loses its
    // finished flag and takes the new position and title. The kind passed here differs from the
    // stored one to show that the first one stays.
    auto r = store->record("Den", "x", "New title", "audio", 300, 3600);
    ASSERT_TRUE(r && *r);
    auto again = rows().at(ProgressPolicy::key("Den", "x"));
    EXPECT_FALSE(again.finished);
    EXPECT_EQ(again.position, 300);
    EXPECT_EQ(again.title, "New title");
    EXPECT_EQ(again.kind, "video");
    EXPECT_NEAR(again.updatedAt, now(), 1.0);
}

TEST_F(Progress, MarkWatchedWithoutDurationAndForget) {
    // Marking as watched doesn't go through the recording thresholds: a duration of 0, which makes
    // a normal report worthless, still gives a finished row with position 0.
    ASSERT_TRUE(store->markWatched("Den", "n", "Never played", "video", 0));
    auto p = rows().at(ProgressPolicy::key("Den", "n"));
    // The stamp can't be known in advance, so it is copied from the row itself; all other fields
    // are really compared.
    EXPECT_EQ(p, (PlaybackProgress{ProgressPolicy::key("Den", "n"), "Den", "n", "Never played", "video", 0, 0, p.updatedAt, true}));
    EXPECT_EQ(p.fraction(), 0);
    EXPECT_FALSE(p.inProgress());
    EXPECT_EQ(p.remainingLabel(), "Watched");

    // Forgetting an item that has no row is a success and not an error.
    EXPECT_TRUE(store->forget("Nowhere", "unknown"));
    ASSERT_TRUE(store->record("Den", "o", "Other", "video", 600, 3000));
    ASSERT_TRUE(store->forget("Den", "n"));
    auto left = rows();
    EXPECT_EQ(left.size(), 1u);
    EXPECT_TRUE(left.contains(ProgressPolicy::key("Den", "o")));
    // Keys of different peers never meet, even for the same item id.
    ASSERT_TRUE(store->record("Attic", "o", "Other", "video", 900, 3000));
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(Progress, KeepsRowsAcrossReopening) {
    ASSERT_TRUE(store->record("Kitchen \xc3\xa9", "z", "Am\xc3\xa9lie", "video", 600, 3000));
    // Closes the first store before the file is opened again, so the row can only come from the
    // disk. The names contain two-byte UTF-8 characters, which have to survive the trip.
    store.reset();
    auto reopened = ProgressStore::open(path);
    ASSERT_TRUE(reopened);
    auto all = (*reopened)->snapshot();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ(all->begin()->second.title, "Am\xc3\xa9lie");
}

TEST(ProgressStoreOpen, AFileThatIsNoDatabaseFailsAndStaysUntouched) {
    auto folder = test::freshFolder("progress-bad");
    auto garbage = folder / "progress.sqlite";
    // The file must have content, because SQLite takes an empty file for a new database and would
    // open it.
    std::string bytes(4096, '\x5a');
    bytes.replace(0, 12, "not sqlite\n\n");
    // The stream is a temporary and is closed at the end of this statement, so all bytes are on
    // disk before the store opens the file.
    std::ofstream(garbage, std::ios::binary) << bytes;
    auto opened = ProgressStore::open(garbage);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), ProgressStore::Err::sql("file is not a database"));
    std::ifstream in(garbage, std::ios::binary);
    // The extra parentheses around the first iterator keep this line from being parsed as a
    // function declaration.
    std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, bytes);

    // Opening doesn't create missing parent folders. The error names the path in quotes, so the
    // user can see which file was meant.
    auto missing = ProgressStore::open(folder / "no" / "such" / "progress.sqlite");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().shown(), "open(\"" + (folder / "no" / "such" / "progress.sqlite").string() + "\")");
    fs::remove_all(folder);
}

}  // namespace
}  // namespace orlen
