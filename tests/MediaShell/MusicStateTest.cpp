// The music play queue over a real shell state, with a scripted random source
// (each draw given as the number the four bytes spell): shuffle and its
// repeats, the repeat modes at the end of the queue, stepping back, the album
// list under an open page, the end of an item, the unlinked queue; and the
// draws themselves (uniform orders, the redraw that removes the bias).
#include <cmath>
#include <cstdint>
#include <deque>

#include <gtest/gtest.h>

#include "MediaShell/MusicState.hpp"
#include "Platform/MainQueue.hpp"
#include "support/RecordedShellActions.hpp"
#include "support/Waits.hpp"
#include "MusicRows.hpp"

namespace orlen {
namespace {

// Hands out the scripted numbers, four big-endian bytes each, and fails the
// test when asked for more than the script holds.
class ScriptedRandom final : public RandomSource {
public:
    std::deque<std::uint8_t> bytes;
    void draws(std::initializer_list<std::uint32_t> numbers) {
        for (auto n : numbers)
            for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(n >> shift));
    }
    void fill(std::span<std::uint8_t> out) override {
        for (auto& b : out) {
            if (bytes.empty()) {
                ADD_FAILURE() << "the script has no more random bytes";
                b = 0;
                continue;
            }
            b = bytes.front();
            bytes.pop_front();
        }
    }
};

// A seeded generator (SplitMix64): the same bytes on every run.
class SeededRandom final : public RandomSource {
public:
    explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
    void fill(std::span<std::uint8_t> out) override {
        for (auto& b : out) {
            if (left_ == 0) {
                std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
                z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
                z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
                word_ = z ^ (z >> 31);
                left_ = 8;
            }
            b = static_cast<std::uint8_t>(word_ >> (8 * --left_));
        }
    }

private:
    std::uint64_t state_, word_ = 0;
    int left_ = 0;
};

// An album "t1" ... "tN" whose tracks are titled `prefix` + number.
AlbumGroup numberedAlbum(const std::string& id, int count, const std::string& prefix = "t",
                 std::optional<std::string> art = std::nullopt, std::optional<int> year = std::nullopt) {
    std::vector<AlbumTrack> tracks;
    for (int n = 1; n <= count; ++n)
        tracks.emplace_back(prefix + std::to_string(n), n, std::nullopt, std::nullopt,
                            test::audioItem(id + "/" + std::to_string(n)));
    return AlbumGroup(id, id, "Artist", year, std::move(art), "Dropbox", std::move(tracks), false);
}

std::string joinedTitles(const std::vector<AlbumTrack>& tracks) {
    std::string out;
    for (const auto& t : tracks) out += (out.empty() ? "" : " ") + t.title();
    return out;
}

class MusicStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        music.link(&shell);
        music.onPlay.connect([this](const AlbumTrack& t) { started.push_back(t.title()); });
    }
    std::string current() const { return music.current() ? music.current()->title() : "none"; }
    std::string playing() const { return shell.nowPlaying.get() ? shell.nowPlaying.get()->entry.id : "none"; }

    ScriptedRandom random;
    test::RecordedShellActions actions;
    ShellState shell{actions};
    MusicState music{random};
    std::vector<std::string> started;
};

TEST_F(MusicStateTest, ShuffleKeepsTheCurrentTrackAndEveryAssignmentReshuffles) {
    const auto five = numberedAlbum("a", 5);
    music.play(five, five.tracks()[2]);
    EXPECT_EQ(music.index.get(), 2);
    EXPECT_EQ(playing(), "a/3");

    // Draws below 4, 3 and 2 over positions 0, 1, 3, 4.
    random.draws({0, 0, 0});
    music.setShuffle(true);
    EXPECT_EQ(music.index.get(), 0);
    EXPECT_EQ(current(), "t3");
    EXPECT_EQ(joinedTitles(music.upNext()), "t2 t4 t5 t1");

    random.draws({3, 2, 1});
    music.setShuffle(true);
    EXPECT_EQ(current(), "t3");
    EXPECT_EQ(joinedTitles(music.upNext()), "t1 t2 t4 t5");
    EXPECT_TRUE(random.bytes.empty());

    music.setShuffle(false);
    EXPECT_EQ(music.index.get(), 2);
    EXPECT_EQ(current(), "t3");
    EXPECT_EQ(joinedTitles(music.upNext()), "t4 t5");
    // Nothing was started by the shuffles.
    EXPECT_EQ(started, (std::vector<std::string>{"t3"}));

    // An album played shuffled starts at its chosen track (else its first).
    random.draws({1, 0, 1});
    music.setShuffle(true);
    random.draws({0, 0, 0});
    music.play(five, std::nullopt);
    EXPECT_EQ(current(), "t1");
    EXPECT_EQ(joinedTitles(music.upNext()), "t3 t4 t5 t2");
    EXPECT_EQ(playing(), "a/1");
    EXPECT_TRUE(random.bytes.empty());
}

TEST_F(MusicStateTest, RepeatModesAtTheEndAndStepsBack) {
    const auto five = numberedAlbum("a", 5);
    int stops = 0;
    shell.isPlaying.willSet.connect([&](bool on) { stops += on ? 0 : 1; });

    // Repeat one restarts, also on Next, and up next is unchanged.
    music.repeatMode = MusicState::Repeat::one;
    music.play(five, five.tracks()[1]);
    music.next();
    EXPECT_EQ(current(), "t2");
    EXPECT_EQ(started, (std::vector<std::string>{"t2", "t2"}));
    EXPECT_EQ(joinedTitles(music.upNext()), "t3 t4 t5");

    // Repeat off: the last track stops the shell and stays current, every time.
    music.repeatMode = MusicState::Repeat::off;
    music.play(five, five.tracks()[4]);
    EXPECT_EQ(joinedTitles(music.upNext()), "");
    music.next();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(playing(), "none");
    EXPECT_FALSE(shell.isPlaying.get());
    EXPECT_EQ(current(), "t5");
    music.next();
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(current(), "t5");
    music.previous();
    EXPECT_EQ(current(), "t4");
    EXPECT_EQ(playing(), "a/4");

    // Previous restarts a playback that began more than 3 s in, else steps.
    shell.startAt = 12.0;
    music.previous();
    EXPECT_EQ(current(), "t4");
    EXPECT_EQ(shell.startAt.get(), 0.0);
    music.previous();
    EXPECT_EQ(current(), "t3");
    music.play(five);
    music.previous();
    EXPECT_EQ(current(), "t1");
    EXPECT_EQ(started.back(), "t1");

    // Repeat all with shuffle: a fresh order of every track after the last,
    // which may begin with the track that just ended.
    music.repeatMode = MusicState::Repeat::all;
    random.draws({0, 0});
    music.playAll(numberedAlbum("b", 3).tracks(), true);
    EXPECT_EQ(current(), "t1");
    EXPECT_EQ(joinedTitles(music.upNext()), "t3 t2");
    music.next();
    music.next();
    EXPECT_EQ(current(), "t2");
    EXPECT_EQ(joinedTitles(music.upNext()), "");
    random.draws({2, 0});
    music.next();
    EXPECT_EQ(music.index.get(), 0);
    EXPECT_EQ(current(), "t2");
    EXPECT_EQ(joinedTitles(music.upNext()), "t1 t3");
    EXPECT_TRUE(random.bytes.empty());
    EXPECT_EQ(playing(), "b/2");
    // Repeat all without shuffle wraps to the first track in list order.
    music.setShuffle(false);
    music.next();
    music.next();
    EXPECT_EQ(current(), "t1");
}

TEST_F(MusicStateTest, NewAlbumListsRefreshTheOpenPageAndLeaveTheQueue) {
    const auto first = numberedAlbum("a", 2, "Folder ");
    music.setAlbums({numberedAlbum("b", 1), first});
    music.openAlbum = music.albums.get()[0];
    music.play(first);
    ASSERT_EQ(music.artists->size(), 1u);
    EXPECT_EQ(music.artists.get()[0].trackCount(), 3u);

    // Tags read: the same id with a cover, a year and new titles.
    const auto tagged = numberedAlbum("a", 2, "Tagged ", "file:///covers/a.jpg", 1999);
    music.setAlbums({tagged, numberedAlbum("b", 1)});
    ASSERT_TRUE(music.openAlbum.get());
    EXPECT_EQ(music.openAlbum.get()->artworkURL(), "file:///covers/a.jpg");
    EXPECT_EQ(music.openAlbum.get()->year(), 1999);
    EXPECT_EQ(current(), "Folder 1");
    EXPECT_EQ(joinedTitles(music.upNext()), "Folder 2");
    music.play(tagged);
    EXPECT_EQ(current(), "Tagged 1");

    // The key changed: the page closes.
    music.setAlbums({numberedAlbum("b", 1)});
    EXPECT_FALSE(music.openAlbum.get());
    EXPECT_EQ(current(), "Tagged 1");
    music.setAlbums({});
    EXPECT_TRUE(music.artists->empty());
}

TEST_F(MusicStateTest, TheEndOfAnItemMovesOnlyTheQueuesOwnTrack) {
    music.playbackEnded(std::string("a/1"));
    EXPECT_EQ(current(), "none");
    EXPECT_EQ(playing(), "none");

    const auto three = numberedAlbum("a", 3);
    music.play(three);
    // A film played over the album ends: the queue stays.
    shell.play(test::audioItem("film"), true);
    music.playbackEnded(std::string("film"));
    music.playbackEnded(std::nullopt);
    EXPECT_EQ(current(), "t1");
    EXPECT_EQ(playing(), "film");
    EXPECT_EQ(started.size(), 1u);

    music.playbackEnded(std::string("a/1"));
    EXPECT_EQ(current(), "t2");
    EXPECT_EQ(playing(), "a/2");

    music.clear();
    EXPECT_EQ(current(), "none");
    EXPECT_EQ(music.index.get(), 0);
    EXPECT_EQ(playing(), "a/2");  // playback is not touched
    music.next();
    music.previous();
    music.playbackEnded(std::string("a/2"));
    EXPECT_EQ(started.size(), 2u);

    // An empty album or list starts nothing; a track from elsewhere starts
    // the album at its first.
    music.play(numberedAlbum("e", 0));
    music.playAll({}, true);
    EXPECT_EQ(current(), "none");
    music.setShuffle(false);
    music.play(three, numberedAlbum("z", 1).tracks()[0]);
    EXPECT_EQ(current(), "t1");
}

TEST(MusicState, UnlinkedQueueMovesAndNothingPlays) {
    ScriptedRandom random;
    test::RecordedShellActions actions;
    ShellState shell{actions};
    const auto four = numberedAlbum("a", 4);
    {
        MusicState music{random};
        music.play(four, four.tracks()[1]);
        EXPECT_EQ(music.queue->size(), 4u);
        EXPECT_EQ(music.index.get(), 1);
        EXPECT_EQ(music.current()->title(), "t2");
        EXPECT_EQ(joinedTitles(music.upNext()), "t3 t4");
        music.next();
        music.next();
        music.next();
        EXPECT_EQ(music.current()->title(), "t4");
        EXPECT_FALSE(shell.nowPlaying.get());
        EXPECT_FALSE(shell.isPlaying.get());

        // Linked: the shell holds the queue until the queue goes.
        music.link(&shell);
        EXPECT_EQ(shell.music.get(), &music);
        EXPECT_EQ(shell.music.get()->currentTrackID(), "a/4");
        music.previous();
        EXPECT_EQ(shell.nowPlaying.get()->entry.id, "a/3");
    }
    EXPECT_EQ(shell.music.get(), nullptr);
}

// One change of the queue and of the shell per main-loop turn, however many
// fields a play assigns.
TEST_F(MusicStateTest, OnePlayIsOneChangeOfEach) {
    ASSERT_TRUE(test::drainMainLoop());
    int musicChanges = 0, shellChanges = 0;
    music.changed.connect([&] { ++musicChanges; });
    shell.changed.connect([&] { ++shellChanges; });
    music.play(numberedAlbum("a", 3));
    ASSERT_TRUE(test::drainMainLoop());
    EXPECT_EQ(musicChanges, 1);
    EXPECT_EQ(shellChanges, 1);
}

TEST(MusicState, RawValues) {
    EXPECT_EQ(MusicState::Repeat::fromRaw("all"), MusicState::Repeat(MusicState::Repeat::all));
    EXPECT_EQ(MusicState::Repeat::fromRaw("one")->rawValue(), "one");
    std::vector<std::string_view> raws;
    for (MusicState::Repeat r : MusicState::Repeat::allCases()) raws.push_back(r.rawValue());
    for (MusicState::MusicView v : MusicState::MusicView::allCases()) raws.push_back(v.rawValue());
    EXPECT_EQ(raws, (std::vector<std::string_view>{"off", "all", "one", "albums", "artists"}));
    EXPECT_EQ(MusicState::MusicView::fromRaw("artists"), MusicState::MusicView(MusicState::MusicView::artists));
    for (const char* bad : {"", "Off", "all ", "repeat", "albums"}) EXPECT_FALSE(MusicState::Repeat::fromRaw(bad)) << bad;
    for (const char* bad : {"", "Albums", "artist", "off"}) EXPECT_FALSE(MusicState::MusicView::fromRaw(bad)) << bad;
    MusicState music;
    EXPECT_EQ(music.repeatMode.get(), MusicState::Repeat::off);
    EXPECT_EQ(music.view.get(), MusicState::MusicView::albums);
    EXPECT_FALSE(music.shuffle.get());
    EXPECT_FALSE(music.progressLine.get());
}

// A draw that falls in the incomplete last run of values is drawn again.
TEST(MusicState, DrawsBelowABoundWithoutBias) {
    struct Case {
        std::uint32_t bound;
        std::initializer_list<std::uint32_t> draws;
        std::uint32_t want;
    } cases[] = {
        {3, {0xFFFFFFFF, 7}, 1},                // 2^32 = 1 mod 3: the top value is redrawn
        {6, {0xFFFFFFFC, 0xFFFFFFFB}, 5},       // the last four are redrawn, the one below is kept
        {4, {0xFFFFFFFF}, 3},                   // a power of two never redraws
        {1, {}, 0},
    };
    for (const auto& c : cases) {
        ScriptedRandom random;
        random.draws(c.draws);
        EXPECT_EQ(Shuffle::below(random, c.bound), c.want) << c.bound;
        EXPECT_TRUE(random.bytes.empty()) << c.bound;
    }
}

// 10,000 fresh orders of five tracks (repeat all wrapping with shuffle on):
// each track lands in each place about equally often. The generator is
// seeded, so the counts are the same on every run.
TEST(MusicState, ShuffledOrdersAreUniform) {
    SeededRandom random(20261217);
    MusicState music{random};
    const auto five = numberedAlbum("a", 5);
    music.repeatMode = MusicState::Repeat::all;
    music.play(five, five.tracks()[4]);
    music.setShuffle(true);
    int counts[5][5] = {};
    constexpr int rounds = 10000;
    for (int round = 0; round < rounds; ++round) {
        while (static_cast<std::size_t>(music.index.get()) + 1 < 5) music.next();
        music.next();  // wraps into a fresh order
        std::vector<AlbumTrack> order{*music.current()};
        for (auto& t : music.upNext()) order.push_back(t);
        ASSERT_EQ(order.size(), 5u);
        for (int place = 0; place < 5; ++place) ++counts[order[place].number().value() - 1][place];
    }
    // χ² with 4 degrees of freedom: 18.47 is exceeded by chance once in 1,000.
    for (int track = 0; track < 5; ++track) {
        double chi = 0;
        for (int place = 0; place < 5; ++place) {
            const double expected = rounds / 5.0, d = counts[track][place] - expected;
            chi += d * d / expected;
        }
        EXPECT_LT(chi, 18.47) << "track " << track + 1;
    }
}

}  // namespace
}  // namespace orlen
