// The watch-progress bridge over a real "progress.sqlite": what it publishes
// into the shell, the mark hooks, and the session without a store.
#include <gtest/gtest.h>

#include "MeshFixture.hpp"
#include "Mesh/WatchProgress.hpp"
#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"

namespace orlen {
namespace {

UnifiedItem film(const std::string& id = "f1") {
    UnifiedItem item;
    item.peer = "Den";
    item.entry.id = id;
    item.entry.title = "Heat";
    item.entry.kind = "video";
    return item;
}

const std::string key = ProgressPolicy::key("Den", "f1");

TEST(WatchProgress, MarksAndReportsReachTheShell) {
    test::RecordingShell shell;
    auto path = (test::freshFolder("progress") / "progress.sqlite").string();
    WatchProgress bridge(shell, path);
    ASSERT_TRUE(bridge.hasStore());
    EXPECT_EQ(shell.watchPublished, 1);
    EXPECT_TRUE(shell.watchState.empty());
    bridge.connect();

    // A report of 10 s publishes nothing; 1200 of 3000 does.
    bridge.record(film(), 10, 3000);
    EXPECT_EQ(shell.watchPublished, 1);
    bridge.record(film(), 1200, 3000);
    ASSERT_EQ(shell.watchPublished, 2);
    EXPECT_EQ(shell.watchState.at(key).position, 1200);

    // Marked watched through the tile's hook: finished at its duration.
    shell.watched(film());
    const auto& done = shell.watchState.at(key);
    EXPECT_TRUE(done.finished);
    EXPECT_EQ(done.position, 3000);
    EXPECT_EQ(done.duration, 3000);

    // An item without a record is stored finished at 0.
    shell.watched(film("f2"));
    EXPECT_TRUE(shell.watchState.at(ProgressPolicy::key("Den", "f2")).finished);
    EXPECT_EQ(shell.watchState.at(ProgressPolicy::key("Den", "f2")).duration, 0);

    // Unwatched removes the row altogether.
    shell.unwatched(film());
    EXPECT_FALSE(shell.watchState.contains(key));

    // A reopened bridge reads what was stored.
    test::RecordingShell later;
    WatchProgress again(later, path);
    EXPECT_EQ(later.watchState.size(), 1u);
}

TEST(WatchProgress, AStoreThatCannotOpenLeavesTheSessionWithoutProgress) {
    test::RecordingShell shell;
    auto folder = test::freshFolder("progress") / "progress.sqlite";
    std::filesystem::create_directories(folder);
    std::vector<std::string> lines;
    Log::setSink([](std::string_view line, void* to) { static_cast<std::vector<std::string>*>(to)->emplace_back(line); },
                 &lines);
    {
        WatchProgress bridge(shell, folder.string());
        bridge.connect();
        bridge.record(film(), 1200, 3000);
        shell.watched(film());
        shell.unwatched(film());
        EXPECT_FALSE(bridge.hasStore());
    }
    Log::setSink(nullptr, nullptr);
    EXPECT_TRUE(shell.watchState.empty());
    EXPECT_EQ(shell.watchPublished, 1);
    EXPECT_EQ(lines, std::vector<std::string>{"ORLEN_PROGRESS: could not open " + folder.string() +
                                              "; watch state is off this session"});
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // The hooks outlive the bridge harmlessly.
    shell.watched(film());
}

// Opened in the background: nothing reaches the shell before the main loop
// turns; what was stored arrives, and the reports and marks made meanwhile are
// stored in their order, none lost.
TEST(WatchProgress, OpenedInTheBackgroundKeepsEarlyWritesInOrder) {
    auto path = (test::freshFolder("progress") / "progress.sqlite").string();
    {
        test::RecordingShell before;
        WatchProgress stored(before, path);
        stored.record(film("old"), 1200, 3000);
    }
    test::RecordingShell shell;
    WatchProgress bridge(shell, path, WatchProgress::Opening::inBackground);
    bridge.connect();
    EXPECT_FALSE(bridge.opened());
    bridge.record(film(), 1200, 3000);
    shell.watched(film("f2"));
    shell.unwatched(film("f2"));
    shell.watched(film());  // after the report: finished at the report's duration
    EXPECT_EQ(shell.watchPublished, 0);
    ASSERT_TRUE(MainQueue::runUntil([&] { return bridge.opened(); }, 30));
    EXPECT_TRUE(bridge.hasStore());
    ASSERT_EQ(shell.watchState.size(), 2u);
    EXPECT_EQ(shell.watchState.at(ProgressPolicy::key("Den", "old")).position, 1200);
    EXPECT_TRUE(shell.watchState.at(key).finished);
    EXPECT_EQ(shell.watchState.at(key).duration, 3000);

    // Once open, writes go straight to the store.
    bridge.record(film("f3"), 600, 1000);
    EXPECT_EQ(shell.watchState.at(ProgressPolicy::key("Den", "f3")).position, 600);
    test::RecordingShell later;
    WatchProgress again(later, path);
    EXPECT_EQ(later.watchState, shell.watchState);
}

TEST(WatchProgress, ABackgroundOpeningThatFailsOrOutlivesItsBridgeLosesNothingStored) {
    // A store that cannot open: the line, one empty publication, writes dropped.
    auto folder = test::freshFolder("progress") / "progress.sqlite";
    std::filesystem::create_directories(folder);
    std::vector<std::string> lines;
    Log::setSink([](std::string_view line, void* to) { static_cast<std::vector<std::string>*>(to)->emplace_back(line); },
                 &lines);
    {
        test::RecordingShell shell;
        WatchProgress bridge(shell, folder.string(), WatchProgress::Opening::inBackground);
        bridge.record(film(), 1200, 3000);
        ASSERT_TRUE(MainQueue::runUntil([&] { return bridge.opened(); }, 30));
        EXPECT_FALSE(bridge.hasStore());
        EXPECT_TRUE(shell.watchState.empty());
        EXPECT_EQ(shell.watchPublished, 1);
    }
    Log::setSink(nullptr, nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"ORLEN_PROGRESS: could not open " + folder.string() +
                                              "; watch state is off this session"});
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // A bridge gone before its store arrived: the opening's delivery finds
    // nothing, and the file it made is whole.
    auto path = (test::freshFolder("progress") / "progress.sqlite").string();
    test::RecordingShell shell;
    { WatchProgress bridge(shell, path, WatchProgress::Opening::inBackground); }
    // The bridge waited for its opening, whose delivery is queued before this.
    bool after = false;
    MainQueue::post([&after] { after = true; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return after; }, 30));
    EXPECT_EQ(shell.watchPublished, 0);
    test::RecordingShell later;
    WatchProgress again(later, path);
    EXPECT_TRUE(again.hasStore());
}

}  // namespace
}  // namespace orlen
