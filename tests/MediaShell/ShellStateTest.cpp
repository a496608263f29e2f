// The shell state's queries and playback commands over a small household: the
// resume rule, the order of the announcements, the source filter, Keep
// watching and the shelves, and the shelf names.
#include <gtest/gtest.h>

#include "MediaShell/ShellState.hpp"
#include "MeshRows.hpp"
#include "Platform/MainQueue.hpp"
#include "support/Waits.hpp"
#include "support/RecordedShellActions.hpp"

namespace orlen {
namespace {

using test::meshEntry;
using test::peerIds;

// Makes a record under the key that ProgressPolicy derives from peer and id. The braces follow the
// record's field order, where updatedAt comes before finished, the reverse of the parameters here.
PlaybackProgress progressRecord(const std::string& peer, const std::string& id, double position, double duration,
                        bool finished = false, std::string kind = "video", double updatedAt = 0) {
    return {ProgressPolicy::key(peer, id), peer, id, "t", std::move(kind), position, duration, updatedAt, finished};
}

// Gives each test a fresh shell over two libraries with four items: a film, a song and an image in
// Den and one film in Study. The helpers look up an item and publish watch progress.
class ShellStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell.applyMesh({{"Den", "http://127.0.0.1:7070", {meshEntry("a", "Arrival"), meshEntry("s", "Song", "audio"),
                                                            meshEntry("c", "Clip", "image")}},
                         {"Study", "http://127.0.0.1:7071", {meshEntry("b", "Brazil")}}},
                        {"Attic"});
    }
    // Returns a copy, so the caller's item does not depend on the temporary or stored list it came
    // from. A miss is recorded as a failure but does not end the test, which goes on with a
    // default item.
    UnifiedItem item(const std::string& peer, const std::string& id) {
        for (auto& i : shell.model.visibleItems())
            if (i.peer == peer && i.entry.id == id) return i;
        ADD_FAILURE() << "no item " << peer << "/" << id;
        return {};
    }
    // Replaces the whole watch state in one assignment, so records from an earlier call are gone
    // and an empty list clears everything.
    void progress(std::vector<PlaybackProgress> records) {
        ShellState::WatchState state;
        for (auto& r : records) state[r.key] = r;
        shell.watchState = state;
    }
    // Must stay above shell: members are built in declaration order, and shell is constructed from
    // this one.
    test::RecordedShellActions shellActions;
    ShellState shell{shellActions};
};

TEST_F(ShellStateTest, PlayStartsAtTheSavedPositionOnlyWhenResumable) {
    struct Case {
        const char* what;
        std::optional<PlaybackProgress> record;
        bool fromStart;
        double startAt;
    };
    // A saved position is used from 15 seconds on, as long as it is below the duration, the record
    // is not finished and the caller did not ask for the start. So 14.9 gives 0, while 15 gives
    // 15.
    const std::vector<Case> cases = {
        {"no record", std::nullopt, false, 0},
        {"under 15 s", progressRecord("Den", "a", 14.9, 3000), false, 0},
        {"exactly 15 s", progressRecord("Den", "a", 15, 3000), false, 15},
        {"at the duration", progressRecord("Den", "a", 3000, 3000), false, 0},
        {"finished", progressRecord("Den", "a", 1200, 3000, true), false, 0},
        {"duration 0", progressRecord("Den", "a", 1200, 0), false, 0},
        {"from the start", progressRecord("Den", "a", 1200, 3000), true, 0},
    };
    for (const auto& c : cases) {
        progress(c.record ? std::vector{*c.record} : std::vector<PlaybackProgress>{});
        // A value that no case expects, so a play that left startAt untouched would fail even
        // where 0 is right.
        shell.startAt = 99.0;
        shell.play(item("Den", "a"), c.fromStart);
        EXPECT_EQ(shell.startAt.get(), c.startAt) << c.what;
        ASSERT_TRUE(shell.nowPlaying.get()) << c.what;
        EXPECT_EQ(shell.nowPlaying.get()->entry.id, "a");
        EXPECT_TRUE(shell.isPlaying.get());
    }
}

TEST_F(ShellStateTest, PlayAndStopAnnounceInOrderAndRebuildOnce) {
    std::vector<std::string> heard;
    shell.startAt.willSet.connect([&](double v) { heard.push_back("startAt " + std::to_string(int(v))); });
    shell.nowPlaying.willSet.connect(
        [&](const std::optional<UnifiedItem>& v) { heard.push_back(v ? "nowPlaying " + v->entry.id : "nowPlaying -"); });
    shell.isPlaying.willSet.connect([&](bool v) { heard.push_back(v ? "isPlaying 1" : "isPlaying 0"); });
    // Announced before the value is stored.
    shell.nowPlaying.willSet.connect([&](const auto&) { EXPECT_FALSE(shell.nowPlaying.get()); });
    // Lets work queued by the set-up run first, so its rebuild is not counted below.
    MainQueue::runFor(0.05);
    int changes = 0;
    shell.changed.connect([&] { ++changes; });

    // Publishing progress causes a rebuild too. The test waits for it and resets the counter,
    // leaving only the effects of play to be counted.
    progress({progressRecord("Den", "a", 40, 3000)});
    EXPECT_TRUE(MainQueue::runUntil([&] { return changes > 0; }, test::waitCeiling));
    changes = 0;
    shell.play(item("Den", "a"), false);
    ASSERT_TRUE(MainQueue::runUntil([&] { return changes > 0; }, test::waitCeiling));
    // Waits a little longer after the first rebuild, so that a second one would have time to show
    // up in the count.
    MainQueue::runFor(0.05);
    EXPECT_EQ(changes, 1) << "three assignments, one rebuild";
    // The position is announced before the item, so whoever reacts to nowPlaying can already rely
    // on startAt. Stopping runs in the opposite order.
    EXPECT_EQ(heard, (std::vector<std::string>{"startAt 40", "nowPlaying a", "isPlaying 1"}));

    heard.clear();
    // Drops the handler that expects nowPlaying to be empty: that holds before a play, but on
    // stopping the old item is still stored when willSet fires. The recording handler goes with it
    // and is connected again.
    shell.nowPlaying.willSet.clear();
    shell.nowPlaying.willSet.connect(
        [&](const std::optional<UnifiedItem>& v) { heard.push_back(v ? "nowPlaying " + v->entry.id : "nowPlaying -"); });
    shell.stopPlaying();
    // The queue is not run in between, so these announcements are made during the call itself.
    EXPECT_EQ(heard, (std::vector<std::string>{"isPlaying 0", "nowPlaying -", "startAt 0"}));
    EXPECT_FALSE(shell.nowPlaying.get());
}

TEST_F(ShellStateTest, SelectedSourceFiltersExactlyAndEmptiesEveryList) {
    // Gives Den something to keep watching, so the empty lists below come from the source filter
    // and not from a lack of progress.
    progress({progressRecord("Den", "a", 100, 3000, false, "video", 5)});
    // Items of both libraries are merged by title: Arrival, Brazil, Clip, Song.
    EXPECT_EQ(peerIds(shell.items()), (std::vector<std::string>{"Den/a", "Study/b", "Den/c", "Den/s"}));
    shell.selectedPeer = std::string("Study");
    EXPECT_EQ(peerIds(shell.items()), (std::vector<std::string>{"Study/b"}));
    EXPECT_TRUE(shell.keepWatching().empty());
    // Names differing by case or a trailing space do not match, and an unknown name yields nothing
    // instead of falling back to all sources.
    for (std::string unknown : {"Nowhere", "den", "Den "}) {
        shell.selectedPeer = unknown;
        EXPECT_TRUE(shell.items().empty()) << unknown;
        EXPECT_TRUE(shell.keepWatching().empty()) << unknown;
        for (ShelfID shelf : ShelfID::all) EXPECT_TRUE(shell.items(shelf).empty()) << unknown;
    }
}

TEST_F(ShellStateTest, KeepWatchingIgnoresSearchAndModeButNotKindOrPresence) {
    // Only two of the four records qualify: Den/s is audio, and Gone/x belongs to a library that
    // is not in the mesh, though both have the latest time. The other two come newest first,
    // Study/b at 7 before Den/a at 5.
    progress({progressRecord("Den", "a", 100, 3000, false, "video", 5), progressRecord("Den", "s", 50, 200, false, "audio", 9),
              progressRecord("Gone", "x", 50, 200, false, "video", 9), progressRecord("Study", "b", 60, 600, false, "video", 7)});
    shell.search = std::string("zzz no match");
    shell.mode = ShellState::Mode::music;
    EXPECT_TRUE(shell.items().empty());
    EXPECT_EQ(peerIds(shell.keepWatching()), (std::vector<std::string>{"Study/b", "Den/a"}));
    EXPECT_EQ(peerIds(shell.items(ShelfID::keepWatching)), (std::vector<std::string>{"Study/b", "Den/a"}));
    // Lists held at once stay apart.
    shell.mode = ShellState::Mode::all;
    shell.search = std::string();
    auto visible = shell.items();
    auto watching = shell.keepWatching();
    auto music = shell.items(ShelfID::music);
    EXPECT_EQ(peerIds(visible), (std::vector<std::string>{"Den/a", "Study/b", "Den/c", "Den/s"}));
    EXPECT_EQ(peerIds(watching), (std::vector<std::string>{"Study/b", "Den/a"}));
    EXPECT_EQ(peerIds(music), (std::vector<std::string>{"Den/s"}));
}

TEST_F(ShellStateTest, ShelvesSplitByKindUnderTheMode) {
    // The films shelf also takes the image, Den/c, and leaves only audio to the music shelf.
    EXPECT_EQ(peerIds(shell.items(ShelfID::films)), (std::vector<std::string>{"Den/a", "Study/b", "Den/c"}));
    EXPECT_EQ(peerIds(shell.items(ShelfID::music)), (std::vector<std::string>{"Den/s"}));
    shell.mode = ShellState::Mode::music;
    // The mode filters before the shelves split the items, so music mode leaves nothing for films.
    EXPECT_TRUE(shell.items(ShelfID::films).empty());
    EXPECT_EQ(peerIds(shell.items(ShelfID::music)), (std::vector<std::string>{"Den/s"}));
    shell.mode = ShellState::Mode::all;
    // Search ignores case and matches part of a title: "bra" finds Brazil.
    shell.search = std::string("bra");
    EXPECT_EQ(peerIds(shell.items(ShelfID::films)), (std::vector<std::string>{"Study/b"}));
}

TEST_F(ShellStateTest, ProgressReadsThePublishedStateAtOnce) {
    auto a = item("Den", "a");
    EXPECT_EQ(shell.progress(a), nullptr);
    progress({progressRecord("Den", "a", 100, 3000)});
    ASSERT_NE(shell.progress(a), nullptr);
    EXPECT_EQ(shell.progress(a)->position, 100);
    // The model has not been synchronised yet; the shell's read does not wait for it.
    EXPECT_EQ(shell.model.progress(a), nullptr);
}

TEST_F(ShellStateTest, ApplyMeshCountsEveryCallAndKeepsTheChoices) {
    shell.selectedPeer = std::string("Study");
    shell.shelfFocus = ShelfID(ShelfID::films);
    shell.search = std::string("x");
    // Read rather than assumed to be zero, because the set-up has already applied a mesh.
    int before = shell.revision.get();
    shell.applyMesh({}, {});
    // Same empty content as the call before, yet it still raises the revision: calls are counted,
    // not differences.
    shell.applyMesh({}, {});
    EXPECT_EQ(shell.revision.get(), before + 2);
    // The chosen source stays selected although its library has left the mesh.
    EXPECT_EQ(shell.selectedPeer.get(), "Study");
    EXPECT_EQ(shell.shelfFocus.get(), ShelfID(ShelfID::films));
    EXPECT_EQ(shell.search.get(), "x");
    EXPECT_TRUE(shell.items().empty());
}

TEST(ShelfID, NamesTitlesAndRatios) {
    EXPECT_FALSE(ShelfID::fromRaw("Films"));
    EXPECT_FALSE(ShelfID::fromRaw(""));
    // Each shelf must survive the trip through its raw name and back.
    for (ShelfID s : ShelfID::all) EXPECT_EQ(ShelfID::fromRaw(s.rawValue()), s);
    EXPECT_EQ(ShelfID(ShelfID::keepWatching).title(), "Keep watching");
    EXPECT_EQ(ShelfID(ShelfID::films).ratio(), 2.0 / 3.0);
    EXPECT_EQ(ShelfID(ShelfID::music).ratio(), 1.0);
}

}  // namespace
}  // namespace orlen
