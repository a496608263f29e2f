// The sound identification pass over ffmpeg-made untagged files behind the
// tests' link proxy, with real Chromaprint and loopback AcoustID and
// MusicBrainz fakes: which tracks are candidates, the batches of 25 with the
// next try, outages and the stop an AcoustID error asks for, what a match
// writes, a rebuild in the middle of a batch, and the private temporary
// copies.
#include <gtest/gtest.h>

#include <future>

#include "MediaShell/MusicModel.hpp"
#include "Music/PassFixture.hpp"
#include "Music/RangeFakes.hpp"
#include "Platform/FileStatus.hpp"
#include "support/FileBytes.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using musictest::LogLines;
using musictest::PassStore;
using musictest::RangeFakes;
using test::FakeReply;
using test::FakeRequest;

// Runs the sound pass of a music store over a stepped clock, loopback servers and a log capture,
// and checks the log lines, miss records, rows and next timer it leaves. A test lists files
// through add() or put(), hands the listing over with start() or hand(), then waits for a "done:"
// log line before it checks the outcome. A lookup answer must be routed before start(), because
// the pass may ask as soon as the listing is in. The clock moves by rig.advance() alone, so due
// times and miss times can be compared exactly.
constexpr double day = 86'400;
const EnvMap withKey{{"ACOUSTID_CLIENT_KEY", "k3y"}};

// An AcoustID answer with one result and one recording. The default score of 0.93 is accepted as a
// match; tests that want a refusal pass 0.4, which ends as "not identified". The recording id is
// pasted in as it stands, so it must need no JSON escaping.
std::string matchReply(const std::string& recording, double score = 0.93) {
    return R"({"status":"ok","results":[{"score":)" + std::to_string(score) + R"(,"recordings":[{"id":")" + recording +
           R"("}]}]})";
}

// Tracks the tagging pass has read and found nothing in.
MusicRow untagged(double at) {
    // taggedAt without a title or artist is what makes a track a candidate: a listed file with no
    // row at all counts as not yet read, and the sound pass leaves it alone.
    MusicRow row;
    row.taggedAt = at;
    return row;
}

// Files of these tests: a few seconds of audio Chromaprint can print, made
// once per test program.
struct Sound {
    static const std::string& audio() {
        // A function-local static runs the lambda on the first call and keeps the bytes, so ffmpeg
        // runs once however many files are served from them. The metadata list is empty, so the
        // tagging pass finds no names in the file.
        static const std::string bytes = [] {
            const fs::path folder = test::freshFolder("sound-media");
            return musictest::madeAudio(folder, "tone.mp3", {}, {}, {"-c:a", "libmp3lame"},
                                        "sine=f=440:beep_factor=2:d=4");
        }();
        return bytes;
    }
};

// A sound pass store with the key, the range fakes serving its files.
struct SoundStore : PassStore {
    // The environment carries the AcoustID key by default. The latency goes to the fakes, where it
    // delays both the proxy's redirect and the link's answer, so one download waits twice.
    explicit SoundStore(const std::string& hint, EnvMap environment = withKey, double latency = 0)
        : PassStore(hint, std::move(environment)), fakes(latency) {}

    // Serves `bytes` as `id`, read by the tagging pass without tags.
    void add(const std::string& id, const std::string& bytes, RangeFakes::Mode mode = RangeFakes::Mode::honour) {
        // The row gets the real byte count as its size, since the size decides whether a file is a
        // candidate: zero bytes or more than the limit rules it out.
        fakes.serve(id, bytes, mode);
        put(id, untagged(rig.clock->wall()), static_cast<std::int64_t>(bytes.size()));
    }
    // The base handed over is the proxy's origin, so the stream addresses built from it reach the
    // fakes.
    void start() { hand(fakes.base()); }
    // The names of everything in the rig's temporary folder, whatever made it. An empty result
    // after a batch shows that the downloaded copies were removed.
    std::vector<std::string> copiesLeft() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(rig.temporary)) out.push_back(e.path().filename().string());
        return out;
    }
    std::size_t lookups() const {
        std::size_t n = 0;
        // The same fake also answers the MusicBrainz paths under /ws/2/, so the path is compared;
        // the comparison adds 0 or 1.
        for (const auto& r : rig.lookupFake.requests()) n += r.path == "/v2/lookup";
        return n;
    }

    // As a member of the derived struct it is built after the PassStore base and destroyed before
    // it.
    RangeFakes fakes;
};

TEST(SoundPass, WithoutAKeyOneLineAndTheCoverPass) {
    LogLines log;
    PassStore s("sound-nokey");
    const double now = s.rig.clock->wall();
    s.put("Band/Record/01 a.mp3", untagged(now));
    s.put("Band/Record/02 b.mp3", untagged(now));
    s.hand(musictest::base);
    // Asks three more times over 600 seconds, which is longer than the 300-second wait between
    // batches. The line about the missing key must still appear once.
    for (int i = 0; i < 3; ++i) {
        s.rig.advance(200);
        s.music.identifyUntagged();
    }
    EXPECT_EQ(log.starting("ORLEN_ACOUSTID"),
              std::vector<std::string>{"ORLEN_ACOUSTID path=folder-name: 2 untagged tracks keep their folder names (no "
                                       "AcoustID client key; ACOUSTID_CLIENT_KEY is not set)"});
    // Without a key no pass starts, so there is no "done:" line to wait for and the state can be
    // checked at once.
    EXPECT_FALSE(s.music.soundPassRunning());
    EXPECT_EQ(s.rig.lookupFake.count(), 0u);
}

TEST(SoundPass, CandidatesAreUntaggedDealtWithSizedAndNotMissedLately) {
    PassStore s("sound-candidates");
    const double now = s.rig.clock->wall();
    // A row that has been read, with just the three fields that decide whether a track counts as
    // named.
    auto row = [&](std::optional<std::string> title, std::optional<std::string> artist,
                   std::optional<std::string> albumArtist) {
        MusicRow r = untagged(now);
        r.title = std::move(title);
        r.artist = std::move(artist);
        r.albumArtist = std::move(albumArtist);
        return r;
    };
    // One listed file and whether the pass should take it. An empty row means that the file is
    // listed but has not been read.
    struct Case {
        std::string id;
        std::optional<MusicRow> row;
        std::int64_t size;
        bool candidate;
    };
    // A failed read has failedAt and no taggedAt. It still counts as dealt with, so its sound may
    // be tried.
    MusicRow failed;
    failed.failedAt = now;
    // A title with either an artist or an album artist is enough to rule a track out; one of them
    // alone is not, and the placeholder "Unknown Artist" counts as no artist. The largest size
    // taken is 150 * 1024 * 1024 = 157286400 bytes, and one byte more is refused.
    const std::vector<Case> cases = {
        {"a/title-and-album-artist.mp3", row("Song", std::nullopt, "Band"), 4096, false},
        {"a/title-and-artist.mp3", row("Song", "Band", std::nullopt), 4096, false},
        {"a/artist-only.mp3", row(std::nullopt, "Band", std::nullopt), 4096, true},
        {"a/title-only.mp3", row("Song", std::nullopt, std::nullopt), 4096, true},
        {"a/placeholder-artist.mp3", row("Song", "Unknown Artist", std::nullopt), 4096, true},
        {"a/not-dealt-with.mp3", std::nullopt, 4096, false},
        {"a/failed-read.mp3", failed, 4096, true},
        {"a/empty.mp3", untagged(now), 0, false},
        {"a/largest.mp3", untagged(now), 157'286'400, true},
        {"a/too-large.mp3", untagged(now), 157'286'401, false},
        {"a/missed-29-days.mp3", untagged(now), 4096, false},
        {"a/missed-31-days.mp3", untagged(now), 4096, true},
        {"a/missed-unreadably.mp3", untagged(now), 4096, true},
    };
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        if (c.row)
            s.put(c.id, *c.row, c.size);
        else {
            // Goes round put(), which would store a row, and adds the file to the listing alone.
            MeshEntry e = musictest::listed(c.id);
            e.size = c.size;
            s.entries.push_back(e);
        }
        // Collected in listing order, so the comparison at the end checks the order of the
        // candidates as well as the choice.
        if (c.candidate) expected.push_back(c.id);
    }
    // A miss holds a file back for a time that ends between 29 and 31 days. The value "1e" does
    // not read as a time and must count as no miss, or the file would be shut out for good.
    s.music.metaSet("sound-miss:a/missed-29-days.mp3", std::to_string(now - 29 * day));
    s.music.metaSet("sound-miss:a/missed-31-days.mp3", std::to_string(now - 31 * day));
    s.music.metaSet("sound-miss:a/missed-unreadably.mp3", "1e");
    // With no base there is nothing to stream from; the test needs the rows and the listing, and
    // asks for the candidates directly.
    s.hand(std::nullopt);
    std::vector<std::string> got;
    for (const MeshEntry& e : s.music.soundCandidates()) got.push_back(e.id);
    EXPECT_EQ(got, expected);
}

TEST(SoundPass, NeitherPassStartsWhileTaggingRunsAndBothFollowIt) {
    LogLines log;
    // Every answer of the link proxy comes after half a second.
    SoundStore s("sound-after-tagging", withKey, 0.5);
    // A score of 0.4 is refused, so the batch runs to its end without naming a track.
    s.rig.lookupFake.route("/v2/lookup", FakeReply::json(matchReply(musictest::uuid(1), 0.4)));
    s.add("Band/Record/01.mp3", Sound::audio());
    // Fully named, so not a sound candidate: the batch counts 2 of the 3 files. Its album has no
    // picture, which gives the cover pass its one album.
    MusicRow named;
    named.title = "Song";
    named.artist = "Band";
    named.album = "Record";
    named.taggedAt = s.rig.clock->wall();
    s.put("Band/Record/02.mp3", named);
    // Not read yet: the listing starts a tagging pass.
    s.fakes.serve("Band/Record/03.mp3", Sound::audio());
    s.entries.push_back(musictest::listed("Band/Record/03.mp3"));
    s.entries.back().size = static_cast<std::int64_t>(Sound::audio().size());
    s.start();
    // The two calls below prove something only while tagging runs. The half-second answers keep
    // the unread third file under way until then.
    ASSERT_TRUE(s.music.running.get());
    s.music.identifyUntagged();
    s.music.fetchMissingCovers();
    EXPECT_FALSE(s.music.soundPassRunning());
    EXPECT_FALSE(s.music.coverPassRunning());
    // At the pass's end: the sound batch (the file it found untagged too),
    // then the covers.
    ASSERT_TRUE(log.waitFor("ORLEN_COVERS done:"));
    EXPECT_EQ(log.starting("ORLEN_ACOUSTID pass:"),
              std::vector<std::string>{"ORLEN_ACOUSTID pass: 2 untagged tracks, identifying 2 by their sound"});
    // The three files share one album folder, hence one album. The cover pass comes last, so
    // waiting for its "done:" line means that the sound pass's lines are there too.
    EXPECT_EQ(log.starting("ORLEN_COVERS pass:"),
              std::vector<std::string>{"ORLEN_COVERS pass: 1 albums without a cover, asking for 1"});
}

TEST(SoundPass, BatchesOfTwentyFiveAndTheNextTryFiveMinutesLater) {
    LogLines log;
    SoundStore s("sound-batches");
    // Bytes no decoder reads: each file is copied and found unreadable.
    for (int i = 0; i < 30; ++i) s.add("Band/Noise/" + std::to_string(i) + ".mp3", std::string(200, 'n'));
    s.start();
    ASSERT_TRUE(log.waitFor("ORLEN_ACOUSTID done:"));
    EXPECT_EQ(log.starting("ORLEN_ACOUSTID pass:"),
              std::vector<std::string>{"ORLEN_ACOUSTID pass: 30 untagged tracks, identifying 25 by their sound"});
    EXPECT_EQ(log.starting("ORLEN_ACOUSTID done:"),
              std::vector<std::string>{
                  "ORLEN_ACOUSTID done: 0 named by their sound, 25 not identified, 0 not reached, 5 waiting"});
    // A file that cannot be decoded has no fingerprint to ask about, so AcoustID is not troubled,
    // yet the file is recorded as a miss.
    EXPECT_EQ(s.lookups(), 0u);
    // The batch takes the files in listing order: numbers 0 to 24 make up the 25, and number 25 is
    // the first left without a record. The clock has not moved, so the miss time equals the
    // present.
    EXPECT_DOUBLE_EQ(std::stod(s.music.metaGet("sound-miss:Band/Noise/24.mp3").value_or("0")), s.rig.clock->wall());
    EXPECT_FALSE(s.music.metaGet("sound-miss:Band/Noise/25.mp3"));
    EXPECT_TRUE(s.copiesLeft().empty());
    // Nothing was named, so no change is announced.
    EXPECT_EQ(s.posted, 0);

    // Five files wait, so a timer is set for 300 seconds on; advancing the clock by that much
    // fires it without another call from the test.
    ASSERT_TRUE(s.rig.timeline->nextDue());
    EXPECT_DOUBLE_EQ(*s.rig.timeline->nextDue(), 300);
    s.rig.advance(300);
    ASSERT_TRUE(log.waitFor("ORLEN_ACOUSTID done:", 2));
    EXPECT_EQ(log.starting("ORLEN_ACOUSTID pass:").back(),
              "ORLEN_ACOUSTID pass: 5 untagged tracks, identifying 5 by their sound");
    EXPECT_EQ(log.starting("ORLEN_ACOUSTID done:").back(),
              "ORLEN_ACOUSTID done: 0 named by their sound, 5 not identified, 0 not reached, 0 waiting");
    // Nothing waits and nothing was out of reach: no further try.
    EXPECT_FALSE(s.rig.timeline->nextDue());
    // The 30 fresh miss records now hold back every file of the listing.
    EXPECT_TRUE(s.music.soundCandidates().empty());
}

TEST(SoundPass, ThreeOutagesInARowEndTheBatchForHalfAnHour) {
    {
        LogLines log;
        SoundStore s("sound-outages");
        // The proxy still redirects; it is the temporary link that answers 404. The download fails
        // before any lookup, so no AcoustID answer is routed here.
        for (int i = 1; i <= 4; ++i)
            s.add("Band/Record/0" + std::to_string(i) + ".mp3", Sound::audio(), RangeFakes::Mode::notFound);
        s.start();
        ASSERT_TRUE(log.waitFor("ORLEN_ACOUSTID done:"));
        EXPECT_EQ(log.starting("ORLEN_ACOUSTID path=fingerprint file=01.mp3"),
                  std::vector<std::string>{
                      "ORLEN_ACOUSTID path=fingerprint file=01.mp3 outcome=unreachable (download: status 404)"});
        // "Waiting" counts the files beyond the batch, not those an early stop left untried. All 4
        // files fitted into the batch, so the fourth appears in none of the counts.
        EXPECT_EQ(log.starting("ORLEN_ACOUSTID done:"),
                  std::vector<std::string>{"ORLEN_ACOUSTID done: 0 named by their sound, 0 not identified, 3 not "
                                           "reached, 0 waiting; stopped early after three outages in a row"});
        EXPECT_TRUE(log.starting("ORLEN_ACOUSTID path=fingerprint file=04.mp3").empty());
        // Outages leave no miss record.
        EXPECT_FALSE(s.music.metaGet("sound-miss:Band/Record/01.mp3"));
        ASSERT_TRUE(s.rig.timeline->nextDue());
        // Three outages in a row put the next try 1800 seconds off instead of the usual 300.
        EXPECT_DOUBLE_EQ(*s.rig.timeline->nextDue(), 1800);
        EXPECT_TRUE(s.copiesLeft().empty());
    }
    {
        // Two outages, then a refusal: the run starts again and the batch
        // goes on to its end.
        LogLines log;
        SoundStore s("sound-outages-refused");
        s.rig.lookupFake.route("/v2/lookup", FakeReply::json(matchReply(musictest::uuid(1), 0.4)));
        s.add("Band/Record/01.mp3", Sound::audio(), RangeFakes::Mode::notFound);
        s.add("Band/Record/02.mp3", Sound::audio(), RangeFakes::Mode::notFound);
        // The third file downloads and its match is refused. That reply sets the run of outages
        // back from 2 to 0, so the outage of the fourth file counts as 1 and does not stop the
        // batch.
        s.add("Band/Record/03.mp3", Sound::audio());
        s.add("Band/Record/04.mp3", Sound::audio(), RangeFakes::Mode::notFound);
        s.start();
        ASSERT_TRUE(log.waitFor("ORLEN_ACOUSTID done:"));
        EXPECT_EQ(log.starting("ORLEN_ACOUSTID done:"),
                  std::vector<std::string>{
                      "ORLEN_ACOUSTID done: 0 named by their sound, 1 not identified, 3 not reached, 0 waiting"});
        EXPECT_TRUE(s.music.metaGet("sound-miss:Band/Record/03.mp3"));
        ASSERT_TRUE(s.rig.timeline->nextDue());
        // Nothing waits here, but the three files that were not reached are reason enough for
        // another try, at the normal distance.
        EXPECT_DOUBLE_EQ(*s.rig.timeline->nextDue(), 300);
    }
}

TEST(SoundPass, AnAcoustIDErrorStopsUntilTheNextTaggingPass) {
    LogLines log;
    SoundStore s("sound-refused-key");
    s.rig.lookupFake.route("/v2/lookup",
                           FakeReply::json(R"({"status":"error","error":{"code":4,"message":"invalid API key"}})"));
    s.add("Band/Record/01.mp3", Sound::audio());
    s.add("Band/Record/02.mp3", Sound::audio());
    s.start();
    ASSERT_TRUE(log.waitFor("ORLEN_ACOUSTID done:"));
    // The file whose lookup met the error counts as not reached, and the second file is not tried,
    // which is why a single lookup is seen.
    EXPECT_EQ(log.starting("ORLEN_ACOUSTID done:"),
              std::vector<std::string>{"ORLEN_ACOUSTID done: 0 named by their sound, 0 not identified, 1 not reached, 0 "
                                       "waiting; stopped for this launch: AcoustID error: invalid API key"});
    EXPECT_EQ(s.lookups(), 1u);
    EXPECT_FALSE(s.rig.timeline->nextDue());
    // Asked again later, and by a listing with nothing new to read: nothing.
    s.rig.advance(2000);
    // 2000 seconds is past both the 300 and the 1800 second waits, so a stop that merely delayed
    // the next try would show here as a second pass.
    s.music.identifyUntagged();
    s.start();
    EXPECT_EQ(log.starting("ORLEN_ACOUSTID pass:").size(), 1u);
    // A tagging pass that reads a new file, at its end, tries again.
    s.fakes.serve("Band/Record/03.mp3", Sound::audio());
    s.entries.push_back(musictest::listed("Band/Record/03.mp3"));
    s.entries.back().size = static_cast<std::int64_t>(Sound::audio().size());
    // The third file has no row, so this listing starts a tagging pass, and its end lifts the
    // stop. The error left no miss records, so the two earlier files are candidates again beside
    // the new one.
    s.music.update(s.entries, s.fakes.base());
    ASSERT_TRUE(log.waitFor("ORLEN_ACOUSTID pass:", 2));
    EXPECT_EQ(log.starting("ORLEN_ACOUSTID pass:").back(),
              "ORLEN_ACOUSTID pass: 3 untagged tracks, identifying 3 by their sound");
    // Lets the second batch finish before the store and the fakes go out of scope.
    ASSERT_TRUE(log.waitFor("ORLEN_ACOUSTID done:", 2));
}

TEST(SoundPass, AMatchNamesTheTrackAndKeepsAlbumOnlyWhenTheReleaseFits) {
    LogLines log;
    SoundStore s("sound-matches");
    using musictest::uuid;
    auto& fake = s.rig.lookupFake;
    // While AcoustID looks, the copy is there: a fresh name, this user's
    // alone.
    std::vector<std::string> seen;
    // Guards the list that the lookup handler fills. The checks read it after the "done:" line,
    // when the three lookups are over.
    std::mutex seenLock;
    std::vector<std::string> replies = {matchReply(uuid(1)), matchReply(uuid(2)), matchReply(uuid(3))};
    fake.route("/v2/lookup", [&](const FakeRequest&, std::size_t n) {
        // Notes whatever lies in the temporary folder at the moment of the lookup. Three lookups
        // giving exactly three notes shows that one copy existed at a time.
        for (const auto& e : fs::directory_iterator(s.rig.temporary)) {
            auto st = FileStatus::ofEntry(e.path());
            std::lock_guard g(seenLock);
            seen.push_back(e.path().filename().string() + " " + std::to_string(st ? st->mode & 0777 : 0));
        }
        // The request number starts at 1, so the first lookup gets replies[0]; from the third on,
        // the last reply repeats.
        return FakeReply::json(replies.at(std::min<std::size_t>(n, 3) - 1));
    });
    fake.route("/ws/2/recording/" + uuid(1),
               FakeReply::json(musictest::recordingJSON(uuid(1), "First Song", "The Band", "Record", uuid(11), uuid(21),
                                                        "1999-05-01")));
    // The release title does not fit the folder "Record", so the title and artist are taken and
    // the album and year are left out.
    fake.route("/ws/2/recording/" + uuid(2),
               FakeReply::json(musictest::recordingJSON(uuid(2), "Second Song", "The Band", "Greatest Hits 2000",
                                                        uuid(12), uuid(22), "2000")));
    // uuid(3): MusicBrainz has no such recording (404).
    MusicRow numbered = untagged(s.rig.clock->wall());
    numbered.track = 7;
    s.add("Band/Record/01 first.mp3", Sound::audio());
    s.add("Band/Record/02 second.mp3", Sound::audio());
    // Replaces the plain row that add() has just put there, so it must come after add(). The track
    // number 7 must survive the match.
    s.music.store("Band/Record/02 second.mp3", numbered);
    s.add("Band/Record/03 third.mp3", Sound::audio());
    s.start();
    ASSERT_TRUE(log.waitFor("ORLEN_ACOUSTID done:"));
    EXPECT_EQ(log.starting("ORLEN_ACOUSTID done:"),
              std::vector<std::string>{
                  "ORLEN_ACOUSTID done: 2 named by their sound, 1 not identified, 0 not reached, 0 waiting"});
    EXPECT_EQ(log.starting("ORLEN_ACOUSTID path=fingerprint file=01 first.mp3 named"),
              std::vector<std::string>{"ORLEN_ACOUSTID path=fingerprint file=01 first.mp3 named The Band / First Song "
                                       "(MusicBrainz " +
                                       uuid(1) + ")"});
    const double now = s.rig.clock->wall();
    const MusicRow first = s.music.rows().at("Band/Record/01 first.mp3");
    // Compares the whole row, so a field filled in without reason fails too. The year is the first
    // part of "1999-05-01", and taggedAt equals the unmoved clock.
    EXPECT_EQ(first, (MusicRow{.title = "First Song", .artist = "The Band", .album = "Record", .albumArtist = {},
                               .track = 1, .disc = {}, .year = 1999, .artwork = {}, .taggedAt = now, .failedAt = {},
                               .note = {}}));
    // A compilation: no album, no year, the track number it had.
    const MusicRow second = s.music.rows().at("Band/Record/02 second.mp3");
    EXPECT_EQ(second.title, "Second Song");
    EXPECT_FALSE(second.album);
    EXPECT_FALSE(second.year);
    EXPECT_EQ(second.track, 7);
    // Both stay in their folder's album.
    EXPECT_EQ(DropboxMusic::names("Band/Record/02 second.mp3", &second).album, "Record");
    // No recording at MusicBrainz: a miss, the row untouched.
    EXPECT_TRUE(s.music.metaGet("sound-miss:Band/Record/03 third.mp3"));
    EXPECT_FALSE(s.music.rows().at("Band/Record/03 third.mp3").title);
    // One notification for the whole batch, although two tracks were named.
    EXPECT_EQ(s.posted, 1);
    EXPECT_EQ(s.music.tagged.get(), 3);
    {
        // A second store over the same home reads the names back, which shows that they were
        // written to disk and not just held in memory.
        DropboxMusic reopened(PassStore::setup(s.home), s.rig.services());
        EXPECT_EQ(reopened.rows().at("Band/Record/01 first.mp3").title, "First Song");
    }
    // The copies: one at a time, "orlen-acoustid-<uuid>.mp3", mode 0600,
    // and none left.
    ASSERT_EQ(seen.size(), 3u);
    for (const std::string& line : seen) {
        EXPECT_TRUE(line.starts_with("orlen-acoustid-")) << line;
        // The prefix is 15 characters, the uuid 36, ".mp3" 4 and the space with the decimal mode
        // 4, so 59 in all.
        EXPECT_EQ(line.size(), std::string("orlen-acoustid-").size() + 36 + 4 + 4) << line;
        EXPECT_TRUE(line.ends_with(".mp3 384")) << line;  // 0600
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_TRUE(s.copiesLeft().empty());
}

TEST(SoundPass, ARebuildInTheMiddleWritesNothingForTheFileUnderWay) {
    LogLines log;
    SoundStore s("sound-rebuild");
    using musictest::uuid;
    std::promise<void> release;
    // A shared future can be copied into the handler and waited on by more than one lookup.
    std::shared_future<void> gate = release.get_future().share();
    s.rig.lookupFake.route("/v2/lookup", [gate](const FakeRequest&, std::size_t) {
        // The limit of 30 seconds lets the handler return even if the test ends early and the
        // promise is not fulfilled in time.
        gate.wait_for(std::chrono::seconds(30));
        return FakeReply::json(matchReply(uuid(1)));
    });
    s.rig.lookupFake.route("/ws/2/recording/" + uuid(1),
                           FakeReply::json(musictest::recordingJSON(uuid(1), "Named", "The Band", "Record", uuid(11),
                                                                    uuid(21))));
    s.add("Band/Record/01.mp3", Sound::audio());
    s.add("Band/Record/02.mp3", Sound::audio());
    s.start();
    // The order matters: the first file's lookup must be in progress before the rebuild, and the
    // answer is released after it, so the match arrives for a library that has been reset.
    ASSERT_TRUE(s.rig.lookupFake.waitForRequests(1));
    s.music.rebuild();
    release.set_value();
    ASSERT_TRUE(log.waitFor("ORLEN_ACOUSTID done:"));
    // The late match is dropped without being counted as named, missed or out of reach, and the
    // second file is not begun.
    EXPECT_EQ(log.starting("ORLEN_ACOUSTID done:"),
              std::vector<std::string>{
                  "ORLEN_ACOUSTID done: 0 named by their sound, 0 not identified, 0 not reached, 0 waiting"});
    EXPECT_EQ(s.lookups(), 1u);
    EXPECT_TRUE(log.starting("ORLEN_ACOUSTID path=fingerprint file=01.mp3 named").empty());
    EXPECT_TRUE(log.starting("ORLEN_ACOUSTID path=fingerprint file=02.mp3").empty());
    // The rebuild reads the library again, so the rows are checked once that tagging has ended.
    ASSERT_TRUE(MainQueue::runUntil([&] { return !s.music.running.get(); }, test::waitCeiling));
    auto row = s.music.rows().find("Band/Record/01.mp3");
    // Either outcome is right: no row, or one read again from the file, which has no title. What
    // must not appear is the title from the late match.
    EXPECT_TRUE(row == s.music.rows().end() || !row->second.title);
    EXPECT_TRUE(s.copiesLeft().empty());
}

TEST(SoundPass, StaleCopiesOfThisUserAreRemoved) {
    const fs::path folder = test::freshFolder("sound-stale");
    const auto now = fs::file_time_type::clock::now();
    auto make = [&](const std::string& name, std::chrono::hours age) {
        test::writeFile(folder / name, "x");
        // The time is set after the write, since writing would make the file new again.
        fs::last_write_time(folder / name, now - age);
    };
    // The age limit lies between 1 and 26 hours. The 48-hour file is older still but lacks the
    // prefix, so it must stay.
    make("orlen-acoustid-old.mp3", std::chrono::hours(26));
    make("orlen-acoustid-new.mp3", std::chrono::hours(1));
    make("other-old.mp3", std::chrono::hours(48));
    fs::create_directory(folder / "orlen-acoustid-folder");
    // The link has the prefix and its target is 48 hours old, so a check that followed links would
    // take it for a stale copy.
    fs::create_symlink(folder / "other-old.mp3", folder / "orlen-acoustid-link");
    // The file times above come from the real clock, so the present must be the system's too, not
    // the stepped clock of a rig.
    DropboxMusic::removeStaleCopies(folder, Clock::system()->wall());
    // A directory is listed in no fixed order; the set makes the comparison independent of it.
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(folder)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"orlen-acoustid-new.mp3", "other-old.mp3", "orlen-acoustid-folder",
                                           "orlen-acoustid-link"}));
}

}  // namespace
}  // namespace orlen
