// The cover pass against loopback fakes of MusicBrainz and Cover Art
// Archive: which albums are asked for, the batches of 60 with the next one
// 300 s later, which image answer is the cover and where it goes, and the
// miss records that keep an album out for 30 days.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>

#include "MediaShell/MusicModel.hpp"
#include "Music/PassFixture.hpp"
#include "support/FileBytes.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using musictest::LogLines;
using musictest::PassStore;
using test::FakeReply;
using test::FakeRequest;

constexpr double day = 86'400;

MusicRow read(const std::string& title, const std::string& artist, const std::string& album, double at) {
    MusicRow row;
    row.title = title;
    row.artist = artist;
    row.album = album;
    row.taggedAt = at;
    return row;
}

std::string pngBytes(std::size_t size) {
    std::string out = "\x89PNG\r\n\x1a\n";
    out.resize(size, 'p');
    return out;
}

std::string jpegBytes(std::size_t size) {
    std::string out = "\xFF\xD8\xFF\xE0";
    out.resize(size, 'j');
    return out;
}

TEST(CoverPass, CandidatesAreTaggedAlbumsWithoutCoverOrRecentMiss) {
    LogLines log;
    PassStore s("covers-candidates");
    const double now = s.rig.clock->wall();
    // Read, but with no usable tags: named by its folders only.
    MusicRow bare;
    bare.taggedAt = now;
    s.put("Folder Artist/Folder Album/01 a.mp3", bare);
    // Tags, but never read successfully.
    MusicRow unread = read("Song", "Band", "Unread", now);
    unread.taggedAt.reset();
    unread.failedAt = now;
    s.put("Band/Unread/01.mp3", unread);
    s.put("Band/Record/01.mp3", read("One", "Band", "Record", now));
    s.put("Band/Record/02.mp3", read("Two", "Band", "Record", now));
    // The joined, lower-cased text holds "unknown" or "loose tracks".
    s.put("A/Loose Tracks/01.mp3", read("t", "A", "Loose Tracks", now));
    s.put("Unknown Artist/Y/01.mp3", read("t", "Unknown Artist", "Y", now));
    s.put("Z/The Unknown Road/01.mp3", read("t", "Z", "The Unknown Road", now));
    s.put("Loose/Tracks/01.mp3", read("t", "Loose", "Tracks", now));
    // Misses 29 and 31 days old, and one that does not read as a number.
    s.put("Band/Recent Miss/01.mp3", read("t", "Band", "Recent Miss", now));
    s.put("Band/Old Miss/01.mp3", read("t", "Band", "Old Miss", now));
    s.put("Band/Odd Miss/01.mp3", read("t", "Band", "Odd Miss", now));
    s.music.metaSet("cover-miss:" + AlbumGroup::key("Band", "Recent Miss"), std::to_string(now - 29 * day));
    s.music.metaSet("cover-miss:" + AlbumGroup::key("Band", "Old Miss"), std::to_string(now - 31 * day));
    s.music.metaSet("cover-miss:" + AlbumGroup::key("Band", "Odd Miss"), "soon");
    // The largest album, last in the listing.
    for (int i = 1; i <= 3; ++i) s.put("Big/Box/0" + std::to_string(i) + ".mp3", read("B" + std::to_string(i), "Big", "Box", now));
    s.hand(std::nullopt);

    std::vector<std::pair<std::string, std::vector<std::string>>> got;
    for (const auto& c : s.music.coverCandidates()) got.emplace_back(c.album, c.ids);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::vector<std::string>>>{
                       {"Box", {"Big/Box/01.mp3", "Big/Box/02.mp3", "Big/Box/03.mp3"}},
                       {"Record", {"Band/Record/01.mp3", "Band/Record/02.mp3"}},
                       {"Old Miss", {"Band/Old Miss/01.mp3"}},
                       {"Odd Miss", {"Band/Odd Miss/01.mp3"}}}));
    const auto first = s.music.coverCandidates().at(1);
    EXPECT_EQ(first.key, AlbumGroup::key("Band", "Record"));
    EXPECT_EQ(first.artist, "Band");
    EXPECT_EQ(first.title, "One");
}

// 75 albums of one track each behind the fakes, and one of two tracks that
// comes first; special albums among the first 60.
struct Library {
    static constexpr int albums = 75;
    static std::string album(int i) { return "Album " + std::to_string(i); }
    static std::string artist(int i) { return "Artist " + std::to_string(i); }

    explicit Library(PassStore& s) : s(s) {
        const double now = s.rig.clock->wall();
        for (int i = 0; i < albums; ++i)
            s.put(artist(i) + "/" + album(i) + "/01.mp3", read("Song " + std::to_string(i), artist(i), album(i), now));
        s.put(artist(0) + "/" + album(0) + "/02.mp3", read("Second", artist(0), album(0), now));
        // An album that has its own cover already is never asked for.
        MusicRow covered = read("Song X", "Covered", "Art", now);
        covered.artwork = "/covers/art.jpg";
        s.put("Covered/Art/01.mp3", covered);

        auto& fake = s.rig.lookupFake;
        fake.route("/ws/2/recording", [this](const FakeRequest& r, std::size_t) { return search(r); });
        for (int i = 0; i < albums; ++i) fake.route("/release/" + musictest::uuid(i) + "/front-500", FakeReply{200, {}, jpegBytes(600)});
        // Album 0: a PNG; 1: the release's 404 falls through to the group;
        // 2: a 300-byte release image falls through too; 3: a compilation
        // (no image asked); 4: 25 MiB, no group; 5: MusicBrainz knows none.
        fake.route("/release/" + musictest::uuid(0) + "/front-500", FakeReply{200, {}, pngBytes(700)});
        fake.route("/release/" + musictest::uuid(1) + "/front-500", FakeReply::withStatus(404));
        fake.route("/release-group/" + musictest::uuid(1, 'b') + "/front-500", FakeReply{200, {}, pngBytes(800)});
        fake.route("/release/" + musictest::uuid(2) + "/front-500", FakeReply{200, {}, jpegBytes(300)});
        fake.route("/release-group/" + musictest::uuid(2, 'b') + "/front-500", FakeReply{200, {}, jpegBytes(900)});
        fake.route("/release/" + musictest::uuid(4) + "/front-500", FakeReply{200, {}, jpegBytes(25u << 20)});
    }

    FakeReply search(const FakeRequest& r) {
        if (gate.valid() && searches++ == 0) gate.wait_for(std::chrono::seconds(30));
        const std::string query = r.param("query").value_or("");
        for (int i = 0; i < albums; ++i) {
            if (query.find("artist:\"" + artist(i) + "\"") == std::string::npos) continue;
            if (i == 5) return FakeReply::json(R"({"recordings":[]})");
            const std::string release = i == 3 ? "Greatest Hits of the Year" : album(i);
            const std::string group = i == 4 ? "" : musictest::uuid(i, 'b');
            return FakeReply::json(R"({"recordings":[)" +
                                   musictest::recordingJSON(musictest::uuid(i, 'c'), "Song " + std::to_string(i),
                                                            artist(i), release, musictest::uuid(i), group) +
                                   "]}");
        }
        return FakeReply::json(R"({"recordings":[]})");
    }
    std::set<std::string> imagePaths() const {
        std::set<std::string> out;
        for (const auto& r : s.rig.lookupFake.requests())
            if (!r.path.starts_with("/ws/")) out.insert(r.path);
        return out;
    }
    std::size_t searchCount() const {
        std::size_t n = 0;
        for (const auto& r : s.rig.lookupFake.requests()) n += r.path == "/ws/2/recording";
        return n;
    }

    PassStore& s;
    std::shared_future<void> gate;
    std::atomic<int> searches{0};
};

TEST(CoverPass, BatchesOfSixtyFindCoversAndRecordMisses) {
    LogLines log;
    PassStore s("covers-batches");
    Library library(s);
    std::promise<void> release;
    library.gate = release.get_future().share();
    const double start = s.rig.clock->wall();

    // No AcoustID key: the sound pass hands over to the covers at once.
    s.hand(musictest::base);
    ASSERT_TRUE(s.music.coverPassRunning());
    EXPECT_EQ(log.starting("ORLEN_COVERS pass:"),
              std::vector<std::string>{"ORLEN_COVERS pass: 75 albums without a cover, asking for 60"});
    // A second call while the batch runs does nothing, however late.
    s.rig.clock->advance(200);
    s.music.fetchMissingCovers();
    // (Back to a minute after the start for the rest of the batch.)
    s.rig.clock->setWall(start + 60);
    release.set_value();
    ASSERT_TRUE(log.waitFor("ORLEN_COVERS done:"));
    EXPECT_EQ(log.starting("ORLEN_COVERS pass:").size(), 1u);
    EXPECT_EQ(log.starting("ORLEN_COVERS done:"),
              std::vector<std::string>{"ORLEN_COVERS done: 57 found, 3 not on Cover Art Archive, 15 albums still waiting"});
    EXPECT_FALSE(s.music.coverPassRunning());
    EXPECT_EQ(library.searchCount(), 60u);
    EXPECT_EQ(s.posted, 1);

    // The search names the client; the image requests the contact.
    const auto requests = s.rig.lookupFake.requests();
    EXPECT_EQ(requests.front().header("user-agent"), "OrlenPlayer/2.1 ( https://orlen.invalid/contact )");
    for (const auto& r : requests)
        if (r.path.starts_with("/release")) { EXPECT_EQ(r.header("user-agent"), "OrlenPlayer ( https://orlen.invalid/contact )"); }

    // Which images were asked: a 404 or a small release image falls through
    // to the group; a good release image ends the album; a compilation asks
    // for none; the covered album and those past 60 are never reached.
    const auto images = library.imagePaths();
    using musictest::uuid;
    EXPECT_TRUE(images.contains("/release-group/" + uuid(1, 'b') + "/front-500"));
    EXPECT_TRUE(images.contains("/release-group/" + uuid(2, 'b') + "/front-500"));
    EXPECT_FALSE(images.contains("/release-group/" + uuid(7, 'b') + "/front-500"));
    EXPECT_FALSE(images.contains("/release/" + uuid(3) + "/front-500"));
    EXPECT_FALSE(images.contains("/release/" + uuid(60) + "/front-500"));
    EXPECT_EQ(images.size(), 58u + 2u);  // every release but the compilation's and the unknown's; 2 groups

    // The covers: named by the album key, ".png" by the picture's bytes;
    // every track of the album points at it, in memory and in the database.
    const auto key0 = AlbumGroup::key(Library::artist(0), Library::album(0));
    const fs::path png = s.music.artDir() / DropboxMusic::coverName(key0, true);
    EXPECT_EQ(test::slurp(png), pngBytes(700));
    for (const char* track : {"/01.mp3", "/02.mp3"})
        EXPECT_EQ(s.music.rows().at(Library::artist(0) + "/" + Library::album(0) + track).artwork, png.string());
    const auto key2 = AlbumGroup::key(Library::artist(2), Library::album(2));
    EXPECT_EQ(test::slurp(s.music.artDir() / DropboxMusic::coverName(key2, false)), jpegBytes(900));
    EXPECT_EQ(s.music.artworkPath(Library::artist(1) + "/" + Library::album(1) + "/01.mp3"),
              (s.music.artDir() / DropboxMusic::coverName(AlbumGroup::key(Library::artist(1), Library::album(1)), true))
                  .string());
    {
        DropboxMusic reopened(PassStore::setup(s.home), s.rig.services());
        EXPECT_EQ(reopened.rows().at(Library::artist(0) + "/" + Library::album(0) + "/02.mp3").artwork, png.string());
        // Misses: the compilation, the 25 MiB image, no recording; each at
        // the time of the miss.
        for (int i : {3, 4, 5}) {
            auto at = reopened.metaGet("cover-miss:" + AlbumGroup::key(Library::artist(i), Library::album(i)));
            ASSERT_TRUE(at) << i;
            EXPECT_DOUBLE_EQ(std::stod(*at), start + 60) << i;
            EXPECT_FALSE(fs::exists(s.music.artDir() /
                                    DropboxMusic::coverName(AlbumGroup::key(Library::artist(i), Library::album(i)), false)));
        }
        EXPECT_FALSE(reopened.metaGet("cover-miss:" + key0));
    }

    // Within 120 s of the batch's start nothing starts; 300 s after the
    // batch ended the waiting 15 are asked for.
    s.music.fetchMissingCovers();
    EXPECT_EQ(log.starting("ORLEN_COVERS pass:").size(), 1u);
    s.rig.advance(299);
    EXPECT_EQ(log.starting("ORLEN_COVERS pass:").size(), 1u);
    s.rig.advance(1);
    ASSERT_EQ(log.starting("ORLEN_COVERS pass:").size(), 2u);
    EXPECT_EQ(log.starting("ORLEN_COVERS pass:").back(), "ORLEN_COVERS pass: 15 albums without a cover, asking for 15");
    ASSERT_TRUE(log.waitFor("ORLEN_COVERS done:", 2));
    EXPECT_EQ(log.starting("ORLEN_COVERS done:").back(),
              "ORLEN_COVERS done: 15 found, 0 not on Cover Art Archive, 0 albums still waiting");
    EXPECT_EQ(library.searchCount(), 75u);
    EXPECT_EQ(s.posted, 2);
    // Nothing waits: no further batch is scheduled.
    EXPECT_FALSE(s.rig.timeline->nextDue());
    EXPECT_TRUE(s.music.coverCandidates().empty());
}

TEST(CoverPass, FetchTakesOnlyAWholeTwoHundredBodyWithinTheCap) {
    musictest::Rig rig;
    auto& fake = rig.lookupFake;
    fake.route("/ok", FakeReply{200, {}, jpegBytes(1000)});
    fake.route("/gone", FakeReply::withStatus(404));
    fake.route("/moved", FakeReply::withStatus(302, {{"Location", "/ok"}}));
    fake.route("/huge", FakeReply{200, {}, std::string(HttpClient::imageBodyCap + 1, 'x')});
    fake.route("/cap", FakeReply{200, {}, std::string(HttpClient::imageBodyCap, 'x')});
    HttpClient client;
    const std::string base = rig.serviceBase();
    EXPECT_EQ(DropboxMusic::fetch(client, base + "/ok", "c"), jpegBytes(1000));
    EXPECT_EQ(DropboxMusic::fetch(client, base + "/moved", "c"), jpegBytes(1000));
    EXPECT_FALSE(DropboxMusic::fetch(client, base + "/gone", "c"));
    EXPECT_FALSE(DropboxMusic::fetch(client, base + "/huge", "c"));
    EXPECT_EQ(DropboxMusic::fetch(client, base + "/cap", "c").value_or("").size(), HttpClient::imageBodyCap);
    EXPECT_EQ(fake.requests().front().header("user-agent"), "OrlenPlayer ( c )");
}

}  // namespace
}  // namespace orlen
