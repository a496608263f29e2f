// The Dropbox music store on real SQLite files in a temporary home: what a
// listing publishes and when, the schema rule, rebuilding, a database that
// cannot be used, and the verification home's ownership rule.
#include <gtest/gtest.h>

#include <fstream>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Music/DropboxMusic.hpp"
#include "Music/MusicFixture.hpp"
#include "MusicVerify/MusicVerify.hpp"
#include "Support/AppPaths.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

using musictest::base;
// The kind is passed on to the listing, so a test can also list something that is not music.
MeshEntry entry(const std::string& id, const std::string& kind = "audio") { return musictest::listed(id, kind); }

// The caller supplies the home, so two stores can be opened on the same folder one after the
// other, and a test can plant a database file there before the store opens it.
DropboxMusic::Setup setupIn(const fs::path& home, std::string locale = "en_US") {
    DropboxMusic::Setup s;
    s.home = home;
    s.numberLocale = std::move(locale);
    return s;
}

// Runs SQL on a database file with the C library, as another program would.
void sql(const fs::path& file, const std::string& text) {
    // The ASSERT macros need a function that returns void, and a failing one leaves this helper
    // but not the test that called it. The text may hold several statements: sqlite3_exec runs
    // them in order and stops at the first that fails.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error);
    // SQLite owns the error text and the next line frees it, so it is copied first for the
    // assertion below.
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    // Checked after the close, because a failing ASSERT returns at once and would otherwise leave
    // the connection open.
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// The sqlite3 shell's answer to `query` on `file`.
std::string shell(const fs::path& file, const std::string& query) {
    // A separate process sees what has been committed to the file, not what the store merely holds
    // in memory. The answer has one line for each row with columns split by "|", so key "schema"
    // with value "1" reads "schema|1\n".
    auto r = test::run({"/usr/bin/sqlite3", file.string(), query});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// SQLite allows NULL in a TEXT primary key, which the schema test uses to plant a row without a
// path. The other columns may be left out of an INSERT and are then NULL.
constexpr const char* tracksTable =
    "CREATE TABLE tracks(path TEXT PRIMARY KEY, title TEXT, artist TEXT, album TEXT, album_artist TEXT, "
    "track INTEGER, disc INTEGER, year INTEGER, artwork TEXT, tagged_at REAL, failed_at REAL);";

// How often the album list and the total were set.
struct Counts {
    // These count assignments, not changes of value: setting the total to 2 twice counts as 2.
    int albums = 0, total = 0;
    sigc::connection a, t;
    explicit Counts(DropboxMusic& music) {
        a = music.state().albums.willSet.connect([this](const auto&) { ++albums; });
        t = music.total.willSet.connect([this](const auto&) { ++total; });
    }
    // The handlers hold a pointer to this object, so they must be cut off before it goes. Declare
    // it after the store, as the listing test does, so that it is destroyed first.
    ~Counts() {
        a.disconnect();
        t.disconnect();
    }
};

TEST(DropboxMusic, FolderNamedTrackAndItsSchemaOnDisk) {
    musictest::Rig rig;
    fs::path home = test::freshFolder("music-first");
    DropboxMusic music(setupIn(home), rig.services());
    ASSERT_TRUE(music.hasDatabase());
    EXPECT_FALSE(music.lastError.get());
    // The name is taken apart without any tags: "CD2" is not taken for the album, "1-07" gives
    // track number 7, and the underscore in "Song_Name" becomes a space. With no record for the
    // file, the album stays provisional.
    music.update({entry("Music/Artist/Album/CD2/1-07 - Song_Name.flac")}, base);

    const auto& albums = music.state().albums.get();
    ASSERT_EQ(albums.size(), 1u);
    EXPECT_EQ(albums[0].artist(), "Artist");
    EXPECT_EQ(albums[0].title(), "Album");
    EXPECT_TRUE(albums[0].provisional());
    ASSERT_EQ(albums[0].tracks().size(), 1u);
    EXPECT_EQ(albums[0].tracks()[0].title(), "Song Name");
    EXPECT_EQ(albums[0].tracks()[0].number(), 7);
    EXPECT_EQ(music.total.get(), 1);
    EXPECT_EQ(music.tagged.get(), 0);
    EXPECT_EQ(music.state().progressLine.get(), "Reading tags, 0 of 1");

    // The whole meta table is this one row: the version is written when the database is made, and
    // the update above has added nothing to it.
    EXPECT_EQ(shell(home / "dropbox-music.sqlite", "select k,v from meta"), "schema|1\n");
    EXPECT_EQ(music.metaGet("schema"), "1");
    music.metaSet("cover-miss:x", "1700000000.5");
    EXPECT_EQ(music.metaGet("cover-miss:x"), "1700000000.5");
    EXPECT_FALSE(music.metaGet("nothing"));
    EXPECT_EQ(music.artDir(), home / "artwork" / "dropbox");
    EXPECT_TRUE(fs::is_directory(home / "artwork" / "dropbox"));
}

// A listing is compared by its base and by the ids of its audio entries in order. The album list
// is set again when one of these differs, while the total is set on every update.
TEST(DropboxMusic, PublishesOnlyWhenTheListingOrItsBaseChanges) {
    musictest::Rig rig;
    DropboxMusic music(setupIn(test::freshFolder("music-listing")), rig.services());
    Counts counts(music);
    std::vector<MeshEntry> listing{entry("A/B/1 x.mp3"), entry("A/B/clip.mp4", "video"), entry("A/C/2 y.mp3"),
                                   entry("A/B/z.mp3", "Audio")};
    music.update(listing, base);
    music.update(listing, base);
    EXPECT_EQ(counts.albums, 1);
    EXPECT_EQ(counts.total, 2);
    EXPECT_EQ(music.total.get(), 2);  // "video" and "Audio" are not music
    EXPECT_EQ(music.entries().size(), 2u);

    // The two audio entries, at 0 and 2, change places. The ids are the same as a set, so this
    // shows that order alone makes a new listing.
    std::swap(listing[0], listing[2]);
    music.update(listing, base);
    EXPECT_EQ(counts.albums, 2);
    music.update(listing, "http://127.0.0.1:47111");
    EXPECT_EQ(counts.albums, 3);
    EXPECT_EQ(music.state().albums->size(), 2u);

    // Losing the base publishes one empty album list; repeating the same call publishes nothing
    // more.
    music.update(listing, std::nullopt);
    EXPECT_EQ(counts.albums, 4);
    EXPECT_TRUE(music.state().albums->empty());
    music.update(listing, std::nullopt);
    EXPECT_EQ(counts.albums, 4);
    // Six updates so far have set the total six times, against four settings of the album list.
    EXPECT_EQ(counts.total, 6);
    // The first listing with a base started the tagging pass.
    EXPECT_TRUE(music.running.get());

    // The same ids with other details: no new publication, but the store
    // holds the entries as now listed.
    music.update(listing, base);
    // Taken after the update above, since the return of the base is itself a publication.
    const int published = counts.albums;
    // After the swap, index 0 is "A/C/2 y.mp3" and index 2 is "A/B/1 x.mp3". The video between
    // them is dropped from entries(), so listing[2] is found there as entries()[1].
    listing[0].title = "Renamed";
    listing[2].size = 99;
    music.update(listing, base);
    EXPECT_EQ(counts.albums, published);
    ASSERT_EQ(music.entries().size(), 2u);
    EXPECT_EQ(music.entries()[0].title, "Renamed");
    EXPECT_EQ(music.entries()[1].size, 99);
    // One id fewer, or an id replaced, is another listing.
    listing.erase(listing.begin());
    music.update(listing, base);
    EXPECT_EQ(counts.albums, published + 1);
    EXPECT_EQ(music.total.get(), 1);
    // With the first entry erased, index 0 is the video and index 1 the one audio entry left. The
    // count of tracks stays 1, so the changed id is what publishes.
    listing[1].id = "A/B/w.mp3";
    music.update(listing, base);
    EXPECT_EQ(counts.albums, published + 2);
    EXPECT_EQ(music.entries()[0].id, "A/B/w.mp3");
}

// The version is read as a number, not compared as text: "+1" and "01" pass, while a space on
// either side fails. A refused version empties the tracks table and leaves the other meta rows
// alone.
TEST(DropboxMusic, KeepsRecordsOnlyUnderSchemaOne) {
    musictest::Rig rig;
    struct Case {
        std::optional<std::string> schema;
        bool kept;
    } cases[] = {{"1", true}, {"+1", true}, {"01", true}, {"2", false}, {" 1", false},
                 {"1 ", false}, {"-1", false}, {"", false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema.value_or("<none>"));
        fs::path home = test::freshFolder("music-schema");
        fs::path file = home / "dropbox-music.sqlite";
        // The literal is split after \x01 because a hex escape takes in every hex digit that
        // follows, and "b" is one: joined, it would be the single character 0x1B. The row with a
        // NULL path is there to be skipped on loading.
        std::string setup = std::string("CREATE TABLE meta(k TEXT PRIMARY KEY, v TEXT);") + tracksTable +
                            "INSERT INTO meta VALUES('cover-miss:a\x01" "b','1700000000.25');"
                            "INSERT INTO tracks(path,title,album,tagged_at) VALUES('A/B/x.mp3','T','Al',1700000000.0);"
                            "INSERT INTO tracks(path,title) VALUES(NULL,'no path');";
        // With nullopt no schema row is written at all, which must count as a refused version too.
        if (c.schema) setup += "INSERT INTO meta VALUES('schema','" + *c.schema + "');";
        sql(file, setup);
        DropboxMusic music(setupIn(home), rig.services());
        EXPECT_EQ(music.rows().size(), c.kept ? 1u : 0u);
        EXPECT_EQ(music.metaGet("cover-miss:a\x01" "b"), "1700000000.25");
        // An accepted version keeps its own spelling, so "+1" is still "+1" after opening; a
        // refused one is replaced by "1".
        EXPECT_EQ(music.metaGet("schema"), c.kept ? *c.schema : std::string("1"));
        // A kept table still has both rows on disk, though rows() holds one: the row without a
        // path is not loaded, but it is not deleted either.
        EXPECT_EQ(shell(file, "select count(*) from tracks"), c.kept ? "2\n" : "0\n");
        if (c.kept) {
            const MusicRow& row = music.rows().at("A/B/x.mp3");
            EXPECT_EQ(row.title, "T");
            EXPECT_EQ(row.album, "Al");
            EXPECT_FALSE(row.artist);
            EXPECT_EQ(row.taggedAt, 1700000000.0);
            EXPECT_FALSE(row.failedAt);
        }
    }
}

TEST(DropboxMusic, TaggedCountsCurrentEntriesAndTheLineFollowsTheLocale) {
    musictest::Rig rig;
    fs::path home = test::freshFolder("music-progress");
    // One transaction around the inserts, because SQLite would otherwise commit each of the 1,205
    // rows separately.
    std::string rows = "BEGIN;";
    std::vector<MeshEntry> listing;
    for (int i = 0; i < 3310; ++i) {
        std::string id = "Artist " + std::to_string(i % 40) + "/Album/" + std::to_string(i) + " t.mp3";
        listing.push_back(entry(id));
        // The first 1,204 of the 3,310 ids get a record, so the rest are listed but unread.
        if (i < 1204) rows += "INSERT INTO tracks(path,title,album,tagged_at) VALUES('" + id + "','T','Al',1.7e9);";
    }
    // A record of a file no longer listed is kept but not counted.
    rows += "INSERT INTO tracks(path,title,album,tagged_at) VALUES('Gone/Album/x.mp3','T','Al',1.7e9);COMMIT;";
    sql(home / "dropbox-music.sqlite", std::string("CREATE TABLE meta(k TEXT PRIMARY KEY, v TEXT);"
                                                   "INSERT INTO meta VALUES('schema','1');") + tracksTable + rows);
    {
        DropboxMusic music(setupIn(home, "en_US.UTF-8"), rig.services());
        // The 1,204 listed records and the one for the file that is gone; the latter must not show
        // up in the tagged count below.
        EXPECT_EQ(music.rows().size(), 1205u);
        music.update(listing, base);
        EXPECT_EQ(music.tagged.get(), 1204);
        EXPECT_EQ(music.total.get(), 3310);
        EXPECT_EQ(music.state().progressLine.get(), "Reading tags, 1,204 of 3,310");
    }
    {
        // The first store was closed at the end of its block, so this one loads the same records
        // from the file and differs in its locale alone.
        DropboxMusic music(setupIn(home, "de_DE.UTF-8"), rig.services());
        music.update(listing, base);
        EXPECT_EQ(music.state().progressLine.get(), "Reading tags, 1.204 of 3.310");
        // Every entry read: no line.
        listing.resize(1204);
        music.update(listing, base);
        EXPECT_FALSE(music.state().progressLine.get());
        // No music at all: no line either.
        music.update({}, base);
        EXPECT_FALSE(music.state().progressLine.get());
        EXPECT_TRUE(music.state().albums->empty());
    }
}

TEST(DropboxMusic, ArtworkPathFromTheRecordOrItsAlbum) {
    musictest::Rig rig;
    fs::path home = test::freshFolder("music-art");
    // Track 1 has a cover, track 2 has a record of a failed read without one, and track 3 has no
    // record. All three share the folder A/B and so one album.
    sql(home / "dropbox-music.sqlite",
        std::string("CREATE TABLE meta(k TEXT PRIMARY KEY, v TEXT);INSERT INTO meta VALUES('schema','1');") +
            tracksTable +
            "INSERT INTO tracks(path,artwork) VALUES('A/B/1 one.mp3','/art/cover.jpg');"
            "INSERT INTO tracks(path,failed_at) VALUES('A/B/2 two.mp3',1.7e9);");
    DropboxMusic music(setupIn(home), rig.services());
    std::vector<MeshEntry> listing{entry("A/B/1 one.mp3"), entry("A/B/2 two.mp3"), entry("A/B/3 three.mp3")};
    music.update(listing, base);
    EXPECT_EQ(music.artworkPath("A/B/1 one.mp3"), "/art/cover.jpg");
    // A record without artwork of its own takes the cover of another track in its album; a listed
    // file without a record, like track 3, gets none.
    EXPECT_EQ(music.artworkPath("A/B/2 two.mp3"), "/art/cover.jpg");  // the album's cover
    EXPECT_FALSE(music.artworkPath("A/B/3 three.mp3"));               // listed, no record
    EXPECT_FALSE(music.artworkPath("X/Y/z.mp3"));
    ASSERT_EQ(music.state().albums->size(), 1u);
    EXPECT_EQ(music.state().albums->at(0).artworkURL(), "file:///art/cover.jpg");

    // Without a base no albums are shown, and the covers found stay known.
    music.update(listing, std::nullopt);
    EXPECT_TRUE(music.state().albums->empty());
    // The lookup therefore cannot depend on the published album list, which is empty at this
    // point.
    EXPECT_EQ(music.artworkPath("A/B/2 two.mp3"), "/art/cover.jpg");

    // The stem depends on the key alone and the flag picks the extension, so a PNG and a JPEG for
    // one album would be two different files.
    EXPECT_EQ(DropboxMusic::coverName("abc", true), "a9993e364706816aba3e2571.png");
    EXPECT_EQ(DropboxMusic::coverName("abc", false), "a9993e364706816aba3e2571.jpg");
    EXPECT_EQ(music.coverPath("abc", false), home / "artwork" / "dropbox" / "a9993e364706816aba3e2571.jpg");
}

TEST(DropboxMusic, RebuildForgetsRecordsIdleAndAsksARunningPassToRestart) {
    musictest::Rig rig;
    fs::path home = test::freshFolder("music-rebuild");
    fs::path file = home / "dropbox-music.sqlite";
    sql(file, std::string("CREATE TABLE meta(k TEXT PRIMARY KEY, v TEXT);INSERT INTO meta VALUES('schema','1');"
                          "INSERT INTO meta VALUES('sound-miss:A/B/x.mp3','1.7e9');") +
                  tracksTable +
                  "INSERT INTO tracks(path,title,album,artist,artwork,tagged_at) "
                  "VALUES('A/B/x.mp3','Tag','Tag Album','Tag Artist','/art/c.jpg',1.7e9);");
    DropboxMusic music(setupIn(home), rig.services());
    // The single entry already has a record, so nothing is left to read and the store is idle when
    // rebuild() is called.
    music.update({entry("A/B/x.mp3")}, base);
    ASSERT_EQ(music.tagged.get(), 1);
    EXPECT_FALSE(music.state().albums->at(0).provisional());

    music.rebuild();
    // The generation goes up by one with each rebuild, whether or not a pass is running.
    EXPECT_EQ(music.generation(), 1);
    EXPECT_TRUE(music.rows().empty());
    EXPECT_EQ(music.tagged.get(), 0);
    EXPECT_FALSE(music.stopRequested());
    EXPECT_FALSE(music.pendingRestart());
    // Idle, it starts a pass over the emptied records at once.
    EXPECT_TRUE(music.running.get());
    ASSERT_EQ(music.state().albums->size(), 1u);
    EXPECT_TRUE(music.state().albums->at(0).provisional());
    // With the record gone, the title falls back from "Tag Album" to the folder name, and the
    // cover that came from the record goes with it.
    EXPECT_EQ(music.state().albums->at(0).title(), "B");
    EXPECT_FALSE(music.state().albums->at(0).artworkURL());
    EXPECT_EQ(shell(file, "select count(*) from tracks"), "0\n");
    // Rebuilding clears the tracks and not the meta table, so noted misses outlive it.
    EXPECT_EQ(music.metaGet("sound-miss:A/B/x.mp3"), "1.7e9");

    // The pass started by the first rebuild is still running. This call does not go idle or start
    // afresh: it asks that pass to stop and notes that another must follow, so both flags are set
    // while running stays true.
    music.rebuild();
    EXPECT_EQ(music.generation(), 2);
    EXPECT_TRUE(music.stopRequested());
    EXPECT_TRUE(music.pendingRestart());
    EXPECT_TRUE(music.running.get());
}

TEST(DropboxMusic, UnusableDatabaseRunsFromMemoryOrIsSetAside) {
    musictest::Rig rig;
    // A folder where the file should be: it cannot be opened at all.
    fs::path home = test::freshFolder("music-folder");
    // SQLite cannot open a directory as a database. The store must still list music from memory,
    // drop meta values, and leave the folder where it is.
    fs::create_directory(home / "dropbox-music.sqlite");
    {
        DropboxMusic music(setupIn(home), rig.services());
        EXPECT_FALSE(music.hasDatabase());
        EXPECT_EQ(music.lastError.get(), "could not open " + (home / "dropbox-music.sqlite").string());
        music.update({entry("A/B/x.mp3")}, base);
        EXPECT_EQ(music.state().albums->size(), 1u);
        music.metaSet("k", "v");
        EXPECT_FALSE(music.metaGet("k"));
        // Without a database the rebuild still has to advance the generation.
        music.rebuild();
        EXPECT_EQ(music.generation(), 1);
    }
    EXPECT_TRUE(fs::is_directory(home / "dropbox-music.sqlite"));

    // A file that is no database: kept aside, and a new database made.
    home = test::freshFolder("music-garbage");
    std::string garbage(3000, 'x');
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the store opens the file.
    std::ofstream(home / "dropbox-music.sqlite") << garbage;
    // SQLite opens such a file without complaint and reports that it is no database when a
    // statement first reads it. A successful open alone is therefore no proof of a usable file.
    // Since a new database takes its place, lastError stays empty.
    DropboxMusic music(setupIn(home), rig.services());
    EXPECT_TRUE(music.hasDatabase());
    EXPECT_FALSE(music.lastError.get());
    EXPECT_EQ(music.metaGet("schema"), "1");
    std::ifstream aside(home / "refused-dropbox-music.sqlite");
    std::string kept((std::istreambuf_iterator<char>(aside)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, garbage);
}

TEST(DropboxMusic, VerificationHomeMustBeThisUsersOwnFolder) {
    musictest::Rig rig;
    fs::path root = test::freshFolder("music-verify");
    auto verifyIn = [](const fs::path& home) {
        DropboxMusic::Setup s = setupIn(home);
        s.privateHome = true;
        return s;
    };
    {
        // Made when missing, for this user alone.
        fs::path home = root / "made" / "orlen-verify-music";
        // The parent "made" does not exist either, so the store has to create both levels.
        DropboxMusic music(verifyIn(home), rig.services());
        EXPECT_TRUE(music.verifying());
        EXPECT_TRUE(music.hasDatabase());
        struct stat st{};
        // lstat describes the entry itself, so a link here would show as a link and not as the
        // folder behind it.
        ASSERT_EQ(::lstat(home.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    {
        // This user's folder open to others is closed first.
        fs::path home = root / "open";
        fs::create_directory(home);
        fs::permissions(home, fs::perms::all);
        DropboxMusic music(verifyIn(home), rig.services());
        EXPECT_TRUE(music.hasDatabase());
        EXPECT_EQ(fs::status(home).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    {
        // A planted link is not followed: nothing is written where it points.
        fs::path target = root / "elsewhere";
        fs::create_directory(target);
        fs::path home = root / "planted";
        // The target belongs to this same user, so a check of the owner behind the link would
        // pass; the link itself must be the reason to refuse.
        fs::create_directory_symlink(target, home);
        DropboxMusic music(verifyIn(home), rig.services());
        EXPECT_FALSE(music.hasDatabase());
        EXPECT_EQ(music.lastError.get(), "could not open " + (home / "dropbox-music.sqlite").string());
        music.update({entry("A/B/x.mp3")}, base);
        EXPECT_EQ(music.state().albums->size(), 1u);
        // Called for its side effect: on an ordinary home it creates the artwork folder, which
        // here would land in the target.
        music.artDir();
        EXPECT_TRUE(fs::is_empty(target));
    }
    // Changing a folder's owner to another account takes root, so for other users this case is
    // skipped.
    if (::geteuid() == 0) {
        // Another account's folder.
        fs::path home = root / "theirs";
        fs::create_directory(home);
        ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
        DropboxMusic music(verifyIn(home), rig.services());
        EXPECT_FALSE(music.hasDatabase());
        EXPECT_TRUE(fs::is_empty(home));
    }
}

TEST(MusicVerify, OnlyExactlyOneTurnsItOn) {
    EXPECT_TRUE(MusicVerify::read({{"ORLEN_VERIFY_MUSIC", "1"}}).verifying);
    EXPECT_FALSE(MusicVerify::read({{"ORLEN_VERIFY_MUSIC", "true"}}).verifying);
    EXPECT_FALSE(MusicVerify::read({{"ORLEN_VERIFY_MUSIC", " 1"}}).verifying);
    EXPECT_FALSE(MusicVerify::read({}).verifying);

    AppPaths paths(test::freshFolder("music-support"), test::root(), test::root());
    // LC_NUMERIC is set beside LANG and wins for the number format; with LANG alone, as in the
    // second setup, LANG is used.
    auto on = DropboxMusic::setupFor(MusicVerify{true}.privateHome(), paths, {{"LANG", "fr_FR.UTF-8"}, {"LC_NUMERIC", "de_DE"}});
    // Just the computed path is compared; this test opens no store in it.
    EXPECT_EQ(on.home, fs::path("/tmp/orlen-verify-music"));
    EXPECT_TRUE(on.privateHome);
    EXPECT_EQ(on.numberLocale, "de_DE");
    auto off = DropboxMusic::setupFor(MusicVerify{false}.privateHome(), paths, {{"LANG", "fr_FR.UTF-8"}});
    EXPECT_EQ(off.home, paths.support());
    EXPECT_FALSE(off.privateHome);
    EXPECT_EQ(off.numberLocale, "fr_FR.UTF-8");
}

}  // namespace
}  // namespace orlen
