// The tagging pass over ffmpeg-made files behind the tests' link proxy: what
// a pass takes and in which order, when it republishes, what one file's read
// stores and where its cover goes, a rebuild in the middle of a pass, and a
// whole library read end to end into a real SQLite store.
#include <gtest/gtest.h>

#include <set>

#include "MediaShell/MusicModel.hpp"
#include "Music/DropboxMusic.hpp"
#include "Music/MusicFixture.hpp"
#include "Music/RangeFakes.hpp"
#include "Platform/MainQueue.hpp"
#include "support/Waits.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using musictest::RangeFakes;

MeshEntry listed(const std::string& id, std::size_t size) {
    MeshEntry e = musictest::listed(id);
    e.size = static_cast<std::int64_t>(size);
    return e;
}

DropboxMusic::Setup setupIn(const fs::path& home) {
    DropboxMusic::Setup s;
    s.home = home;
    return s;
}

// A store over a fresh home, the fakes it reads from, and what it posted.
struct Pass {
    explicit Pass(const std::string& hint, double latency = 0)
        : fakes(latency), home(test::freshFolder(hint)), music(setupIn(home), rig.services()) {
        changed = rig.notifications.observe("orlen.dropbox.changed", [this](const Notification&) { ++posted; });
    }

    // Serves `bytes` as `id` and lists it.
    void add(const std::string& id, const std::string& bytes, RangeFakes::Mode mode = RangeFakes::Mode::honour) {
        fakes.serve(id, bytes, mode);
        entries.push_back(listed(id, bytes.size()));
    }
    // Lists the files, and waits until the pass (and any pass it restarts)
    // has handed over to the sound pass.
    bool run() {
        const auto asked = music.soundPassRequests();
        music.update(entries, fakes.base());
        return MainQueue::runUntil([&] { return music.soundPassRequests() > asked && !music.running.get(); },
                                   test::waitCeiling);
    }

    musictest::Rig rig;
    RangeFakes fakes;
    fs::path home;
    DropboxMusic music;
    std::vector<MeshEntry> entries;
    int posted = 0;
    NotificationCenter::Token changed;
};

// The files of these tests, made once per test by ffmpeg.
struct Media {
    fs::path folder = test::freshFolder("tagging-media");

    std::string mp3(const std::vector<std::string>& metadata, const fs::path& cover = {}) {
        return musictest::madeAudio(folder, "f" + std::to_string(made++) + ".mp3", metadata, cover,
                                    {"-c:a", "libmp3lame", "-id3v2_version", "3"});
    }
    fs::path png(std::size_t size, const std::string& colour = "red") {
        return musictest::sizedPNG(folder, "c" + std::to_string(made++) + ".png", size, colour);
    }
    int made = 0;
};

TEST(TaggingPass, StartsOnlyWithMusicABaseAndFilesToRead) {
    Media media;
    const std::string song = media.mp3({"title=Song", "artist=Band", "album=Record"});
    {
        // No music, then music without a base: nothing starts, nothing is
        // handed over.
        Pass p("tagging-idle");
        p.music.update({}, p.fakes.base());
        p.add("Band/Record/01 Song.mp3", song);
        p.music.update(p.entries, std::nullopt);
        EXPECT_FALSE(p.music.running.get());
        EXPECT_EQ(p.music.soundPassRequests(), 0u);
        EXPECT_EQ(p.fakes.proxy.count(), 0u);
    }
    {
        // Read, failed 6 days ago, failed 8 days ago: only the last is read.
        Pass p("tagging-cutoff");
        const double now = p.rig.clock->wall();
        p.add("Band/Record/01 Read.mp3", song);
        p.add("Band/Record/02 Recent.mp3", song);
        p.add("Band/Record/03 Old.mp3", song);
        p.music.store("Band/Record/01 Read.mp3", MusicRow{.title = "Read", .taggedAt = now - 60});
        p.music.store("Band/Record/02 Recent.mp3", MusicRow{.failedAt = now - 6 * 86400});
        p.music.store("Band/Record/03 Old.mp3", MusicRow{.failedAt = now - 8 * 86400});
        p.music.loadRows();
        ASSERT_TRUE(p.run());
        ASSERT_EQ(p.fakes.proxy.count(), 1u);
        EXPECT_EQ(p.fakes.proxyRequests()[0].path, p.fakes.address("Band/Record/03 Old.mp3").substr(p.fakes.base().size()));
        EXPECT_EQ(p.posted, 1);
        EXPECT_EQ(p.music.soundPassRequests(), 1u);

        // Now all are read or failed recently: no worker, straight to the
        // sound pass, however often the listing comes again.
        for (std::uint64_t asked : {2u, 3u}) {
            ASSERT_TRUE(p.run());
            EXPECT_EQ(p.fakes.proxy.count(), 1u);
            EXPECT_EQ(p.music.soundPassRequests(), asked);
        }
        EXPECT_EQ(p.posted, 1);
        // Two days on, the recent failure is a week old: read again.
        p.rig.clock->advance(2 * 86400 + 1);
        ASSERT_TRUE(p.run());
        ASSERT_EQ(p.fakes.proxy.count(), 2u);
        EXPECT_EQ(p.fakes.proxyRequests()[1].path,
                  p.fakes.address("Band/Record/02 Recent.mp3").substr(p.fakes.base().size()));
        EXPECT_EQ(p.music.tagged.get(), 3);
    }
}

TEST(TaggingPass, QueueTakesOneFileOfEachAlbumFirst) {
    std::vector<MeshEntry> entries;
    for (const char* album : {"A", "B", "C"})
        for (int track = 1; track <= 4; ++track)
            entries.push_back(listed(std::string("Artist/") + album + "/0" + std::to_string(track) + " t.mp3", 100));
    // Album keys fold case: "artist/b" is the album of "Artist/B".
    entries.push_back(listed("artist/b/05 t.mp3", 100));
    auto queue = DropboxMusic::tagQueue(entries, {}, 1'700'000'000);
    EXPECT_EQ(queue.albums, 3u);
    std::vector<std::string> order;
    for (const MeshEntry& e : queue.items) order.push_back(e.id);
    EXPECT_EQ(order, (std::vector<std::string>{"Artist/A/01 t.mp3", "Artist/B/01 t.mp3", "Artist/C/01 t.mp3",
                                               "Artist/A/02 t.mp3", "Artist/A/03 t.mp3", "Artist/A/04 t.mp3",
                                               "Artist/B/02 t.mp3", "Artist/B/03 t.mp3", "Artist/B/04 t.mp3",
                                               "Artist/C/02 t.mp3", "Artist/C/03 t.mp3", "Artist/C/04 t.mp3",
                                               "artist/b/05 t.mp3"}));
}

TEST(TaggingPass, RepublishesEveryTwentiethAlbumThenEveryHundredthFile) {
    for (auto [index, yes] : std::vector<std::pair<std::size_t, bool>>{
             {0, true}, {1, false}, {20, true}, {40, true}, {49, false}, {60, false}, {80, false}, {100, true},
             {150, false}, {200, true}})
        EXPECT_EQ(DropboxMusic::republishes(index, 50), yes) << index;

    // A pass of 50 albums and 201 files: the results of 0, 20, 40, 100 and
    // 200 republish, and the finish once more.
    Media media;
    const std::string song = media.mp3({"title=Song", "artist=Band"});
    Pass p("tagging-republish");
    for (int i = 0; i < 201; ++i)
        p.add("Band/Album " + std::to_string(i % 50) + "/" + std::to_string(i) + " x.mp3", song);
    int publications = 0;
    auto counting = p.music.state().albums.willSet.connect([&](const auto&) { ++publications; });
    ASSERT_TRUE(p.run());
    EXPECT_EQ(publications, 1 + 5 + 1);  // the listing, five results, the finish
    EXPECT_EQ(p.music.tagged.get(), 201);
    EXPECT_EQ(p.posted, 1);
}

TEST(TaggingPass, ReadOneStoresTagsOrTheFailure) {
    Media media;
    RangeFakes fakes;
    musictest::Rig rig;
    const fs::path art = test::freshFolder("tagging-art");
    DropboxMusic::Reading reading{rig.ranges, *rig.clock, {}};
    auto read = [&](const std::string& id, const std::string& bytes,
                    RangeFakes::Mode mode = RangeFakes::Mode::honour) {
        fakes.serve(id, bytes, mode);
        return DropboxMusic::readOne(listed(id, bytes.size()), fakes.base(), art, reading);
    };
    const double now = rig.clock->wall();

    // No reader for the extension: failed at once, nothing asked.
    MusicRow none = DropboxMusic::readOne(listed("A/B/x.xyz", 5000), fakes.base(), art, reading);
    EXPECT_EQ(none, MusicRow{.failedAt = now});
    EXPECT_EQ(fakes.proxy.count(), 0u);

    // A read that throws: the note names the file.
    MusicRow missing = read("A/B/gone.mp3", media.mp3({"title=x"}), RangeFakes::Mode::notFound);
    EXPECT_EQ(missing, (MusicRow{.failedAt = now, .note = "A/B/gone.mp3: status 404"}));

    // Bytes that are no MP3 at all: no tags found.
    EXPECT_EQ(read("A/B/text.mp3", std::string(3000, 'z')), MusicRow{.failedAt = now});
    // A WAV without tags is read, with nothing in it: the sound pass may
    // name it later.
    const std::string wav = musictest::madeAudio(media.folder, "plain.wav", {}, {}, {"-c:a", "pcm_s16le", "-bitexact"});
    EXPECT_EQ(read("A/B/plain.wav", wav), MusicRow{.taggedAt = now});

    // Every field but the total; a 512-byte picture is no cover.
    MusicRow small = read("A/B/small.mp3", media.mp3({"title=Small", "artist=Band", "album=Blue", "album_artist=Crew",
                                                      "track=3/12", "disc=2", "date=1999"},
                                                     media.png(512)));
    EXPECT_EQ(small, (MusicRow{.title = "Small", .artist = "Band", .album = "Blue", .albumArtist = "Crew", .track = 3,
                               .disc = 2, .year = 1999, .taggedAt = now}));
    EXPECT_TRUE(fs::is_empty(art));

    // 513 bytes is one: named by the album key of the album artist and the
    // album, kept once for both spellings of the album.
    const fs::path red = media.png(513, "red");
    MusicRow big = read("A/B/big.mp3", media.mp3({"title=Big", "artist=Band", "album=Blue", "album_artist=Crew"}, red));
    const fs::path cover = art / DropboxMusic::coverName(AlbumGroup::key("Crew", "Blue"), true);
    EXPECT_EQ(big.artwork, cover.string());
    EXPECT_EQ(test::slurp(cover), test::slurp(red));
    MusicRow loud = read("A/C/loud.mp3", media.mp3({"title=Loud", "artist=Crew", "album=BLUE"}, media.png(600, "blue")));
    EXPECT_EQ(loud.artwork, cover.string());
    EXPECT_EQ(test::slurp(cover), test::slurp(red));
    EXPECT_EQ(std::distance(fs::directory_iterator(art), fs::directory_iterator()), 1);

    // No usable tag names: the folders name the album of the cover.
    MusicRow bare = read("Folk/Hills/01 a.mp3", media.mp3({"title=A", "artist=?"}, media.png(700, "green")));
    EXPECT_EQ(bare.artwork, (art / DropboxMusic::coverName(AlbumGroup::key("Folk", "Hills"), true)).string());
    EXPECT_TRUE(fs::exists(*bare.artwork));
}

TEST(TaggingPass, RebuildInTheMiddleDropsLateResultsAndStartsAgain) {
    Media media;
    const std::string song = media.mp3({"title=Song", "artist=Band", "album=Record"});
    // Each request waits, so the pass is still reading when it is rebuilt.
    Pass p("tagging-rebuild", 0.03);
    const int files = 40;
    for (int i = 0; i < files; ++i) p.add("Band/Record/" + std::to_string(i) + " x.mp3", song);
    p.music.update(p.entries, p.fakes.base());
    ASSERT_TRUE(p.music.running.get());
    ASSERT_TRUE(MainQueue::runUntil([&] { return p.music.tagged.get() >= 1; }, test::waitCeiling));
    const std::size_t askedBefore = p.fakes.proxy.count();
    p.music.rebuild();
    EXPECT_TRUE(p.music.stopRequested());
    EXPECT_EQ(p.music.tagged.get(), 0);

    ASSERT_TRUE(MainQueue::runUntil([&] { return p.music.soundPassRequests() == 1 && !p.music.running.get(); },
                                    test::waitCeiling));
    // The old pass's workers each finished the file in hand and took no
    // other; the new pass read every file once.
    EXPECT_LE(p.fakes.proxy.count(), askedBefore + 4 + files);
    EXPECT_LT(p.fakes.proxy.count(), 2u * files);
    EXPECT_EQ(p.music.tagged.get(), files);
    EXPECT_EQ(p.music.rows().size(), static_cast<std::size_t>(files));
    EXPECT_FALSE(p.music.pendingRestart());
    EXPECT_EQ(p.posted, 2);  // one per pass
}

TEST(TaggingPass, ReadsAWholeLibraryIntoTheStore) {
    Media media;
    Pass p("tagging-library");
    const fs::path cover = media.png(2000, "red");
    p.add("Music/Folder A/01 one.mp3",
          media.mp3({"title=One", "artist=Band", "album=Real Album", "track=1", "date=2001"}, cover));
    p.add("Music/Folder A/02 two.mp3", media.mp3({"title=Two", "artist=Band", "album=Real Album", "track=2"}, cover));
    p.add("Music/Folder B/01 song.flac",
          musictest::madeAudio(media.folder, "a.flac", {"title=Song", "artist=Singer", "album=Flac Album"},
                               media.png(900, "blue"), {"-c:a", "flac"}));
    // The moov at the end of the file, as ffmpeg writes it by default.
    p.add("Music/Folder C/01 tune.m4a",
          musictest::madeAudio(media.folder, "a.m4a", {"title=Tune", "artist=Player", "album=Mp4 Album"},
                               media.png(800, "green"), {"-c:a", "aac"}));
    ASSERT_TRUE(p.run());

    EXPECT_EQ(p.music.total.get(), 4);
    EXPECT_EQ(p.music.tagged.get(), 4);
    EXPECT_FALSE(p.music.lastError.get());
    EXPECT_EQ(p.posted, 1);
    std::set<std::string> titles;
    for (const AlbumGroup& album : p.music.state().albums.get()) {
        titles.insert(album.title());
        EXPECT_FALSE(album.provisional()) << album.title();
        ASSERT_TRUE(album.artworkURL()) << album.title();
    }
    EXPECT_EQ(titles, (std::set<std::string>{"Real Album", "Flac Album", "Mp4 Album"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(p.music.artDir()), fs::directory_iterator()), 3);
    EXPECT_FALSE(p.music.state().progressLine.get());

    // The records are in the database for the next run.
    musictest::Rig again;
    DropboxMusic reopened(setupIn(p.home), again.services());
    ASSERT_EQ(reopened.rows().size(), 4u);
    const MusicRow& one = reopened.rows().at("Music/Folder A/01 one.mp3");
    EXPECT_EQ(one.title, "One");
    EXPECT_EQ(one.year, 2001);
    EXPECT_EQ(one.taggedAt, p.rig.clock->wall());
    EXPECT_TRUE(one.artwork && fs::exists(*one.artwork));
}

}  // namespace
}  // namespace orlen
