// Usage counters on real files and real threads: the coalesced write counted
// with inotify, the snapshot-and-write race, spans on a clock the test moves,
// saturation, the file's strict reading and the off state.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "Core/Json.hpp"
#include "FolderWatch.hpp"
#include "OrlenDiagnostics/UsageCounters.hpp"
#include "Platform/Clock.hpp"
#include "support/FileBytes.hpp"
#include "FileMode.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Clockwork = std::chrono::steady_clock;

std::int64_t countIn(const fs::path& file, const std::string& event) {
    auto state = UsageCounters::load(file);
    if (!state) return -1;
    auto it = state->events.find(event);
    return it == state->events.end() ? 0 : it->second.count;
}

struct Counted {
    ManualClock clock{1'700'000'000.0};
    fs::path folder = test::freshFolder("usage");
    fs::path file = folder / UsageCounters::fileName;

    std::shared_ptr<UsageCounters> make(bool enabled = true, UsageCounters::Options options = {}) {
        return UsageCounters::make(file, enabled, [this] { return clock.wall(); }, std::move(options));
    }
};

TEST(UsageCounters, ABurstFromEightThreadsIsOneWriteTwoSecondsLater) {
    Counted c;
    auto counters = c.make();
    test::FolderWatch watch(c.folder);
    ASSERT_TRUE(watch.ok());

    const auto first = Clockwork::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 125; ++i) counters->record(t % 2 ? UsageEvent::remoteCommand : UsageEvent::searchUsed);
        });
    for (auto& t : threads) t.join();
    const auto burstDone = Clockwork::now();
    ASSERT_LT(std::chrono::duration<double>(burstDone - first).count(), 1.5) << "the burst took too long to prove anything";

    // A real span: the write comes 2 s after the first change, and that delay
    // is what this test shows.
    auto written = watch.next();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->name, UsageCounters::fileName);
    EXPECT_GE(std::chrono::duration<double>(written->at - first).count(), 1.9);
    EXPECT_EQ(countIn(c.file, "remote-command"), 500);
    EXPECT_EQ(countIn(c.file, "search-used"), 500);

    // A count after that snapshot is one more write, 2 s after it; a second
    // write of the burst would have come before it.
    const auto late = Clockwork::now();
    counters->record(UsageEvent::remoteCommand);
    auto again = watch.next();
    ASSERT_TRUE(again);
    EXPECT_GE(std::chrono::duration<double>(again->at - late).count(), 1.9);
    EXPECT_EQ(countIn(c.file, "remote-command"), 501);
    EXPECT_FALSE(watch.pending());
}

// The kernel's state letter of one of this process's threads.
char threadState(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// The scheduled write takes its snapshot and is held in the hook; meanwhile a
// newer count is flushed from another thread (`flushWaits`: the flush is to
// wait for the write lock the held write has). Answers the count on disk once
// both are done (negative: the race could not be run; -4 no folder watch, -2
// the scheduled write never came, -3 a write never landed).
std::int64_t raceScheduledWriteAgainstFlush(const DiagSabotage& sabotage, bool flushWaits) {
    Counted c;
    std::mutex m;
    std::condition_variable cv;
    int hookCalls = 0;
    bool released = false;
    UsageCounters::Options options;
    options.sabotage = sabotage;
    options.betweenSnapshotAndWrite = [&] {
        std::unique_lock g(m);
        const int call = ++hookCalls;
        cv.notify_all();
        if (call == 1) cv.wait(g, [&] { return released; });
    };
    auto counters = c.make(true, options);
    test::FolderWatch watch(c.folder);
    if (!watch.ok()) return -4;
    counters->record(UsageEvent::settingsOpen);  // the scheduled write's snapshot: 1
    {
        std::unique_lock g(m);
        if (!cv.wait_for(g, std::chrono::seconds(30), [&] { return hookCalls >= 1; })) return -2;
    }
    counters->record(UsageEvent::settingsOpen);  // newer: 2

    std::atomic<pid_t> flusherTid{0};
    std::atomic<bool> flushed{false};
    std::thread flusher([&] {
        flusherTid = static_cast<pid_t>(::syscall(SYS_gettid));
        counters->flush();
        flushed = true;
    });
    // Release the held write once the flush has either finished (nothing held
    // it back) or, when it is to wait for the write lock, sleeps before taking
    // its snapshot. A flush that takes no lock is only waited for: a thread
    // that merely sleeps a moment (a page fault, the allocator) would release
    // the held write before the flush has written.
    auto snapshotsTaken = [&] {
        std::lock_guard g(m);
        return hookCalls;
    };
    const auto deadline = Clockwork::now() + std::chrono::seconds(30);
    while (Clockwork::now() < deadline) {
        if (flushed) break;
        if (flushWaits && flusherTid != 0 && snapshotsTaken() == 1 && threadState(flusherTid) == 'S') break;
        std::this_thread::yield();
    }
    {
        std::lock_guard g(m);
        released = true;
    }
    cv.notify_all();
    flusher.join();
    // Both writes have landed (in the broken case nothing orders the held
    // one after the flush).
    for (int i = 0; i < 2; ++i)
        if (!watch.next()) return -3;
    return countIn(c.file, "settings-open");
}

TEST(UsageCounters, AnOlderSnapshotNeverOverwritesANewerOne) {
    EXPECT_EQ(raceScheduledWriteAgainstFlush(DiagSabotage{}, true), 2);
    // The same race with the write lock skipped ends with the older state,
    // which shows the test sees the fault it guards against.
    EXPECT_EQ(raceScheduledWriteAgainstFlush(*DiagSabotage::named("flush-not-serialized"), false), 1);
}

TEST(UsageCounters, SpansOnTheWallClock) {
    Counted c;
    auto counters = c.make();
    const std::string channel = "channel-open";

    // Two starts 30 s apart: two counts, the first span in bucket 1.
    counters->start(UsageEvent::channelOpen);
    c.clock.advance(30);
    counters->start(UsageEvent::channelOpen);
    auto entry = counters->snapshot().events.at(channel);
    EXPECT_EQ(entry, (CounterSnapshot{2, std::vector<std::int64_t>{0, 1, 0, 0, 0}}));

    // A stop that reads 5 s before its start adds nothing and counts nothing.
    c.clock.advance(-5);
    counters->stop(UsageEvent::channelOpen);
    EXPECT_EQ(counters->snapshot().events.at(channel), entry);
    // No span is open any more.
    c.clock.advance(4000);
    counters->stop(UsageEvent::channelOpen);
    EXPECT_EQ(counters->snapshot().events.at(channel), entry);

    // A span of an hour and more lands in the last bucket.
    counters->start(UsageEvent::channelOpen);
    c.clock.advance(3600);
    counters->stop(UsageEvent::channelOpen);
    EXPECT_EQ(counters->snapshot().events.at(channel), (CounterSnapshot{3, std::vector<std::int64_t>{0, 1, 0, 0, 1}}));

    // An untimed start counts as record does; a stop of it changes nothing.
    counters->start(UsageEvent::settingsOpen);
    counters->stop(UsageEvent::settingsOpen);
    EXPECT_EQ(counters->snapshot().events.at("settings-open"), (CounterSnapshot{1, std::nullopt}));
    counters->addDuration(UsageEvent::settingsOpen, 20);
    EXPECT_EQ(counters->snapshot().events.at("settings-open"), (CounterSnapshot{1, std::nullopt}));

    // reset() with a span open drops it: the later stop does nothing, and the
    // cleared state is on disk when reset() returns.
    counters->start(UsageEvent::libraryPlay);
    c.clock.advance(100);
    counters->reset();
    const double resetAt = c.clock.wall();
    c.clock.advance(20);
    counters->stop(UsageEvent::libraryPlay);
    EXPECT_EQ(counters->snapshot(), (UsageCounters::State{resetAt, {}, {}}));
    EXPECT_EQ(UsageCounters::load(c.file), (UsageCounters::State{resetAt, {}, {}}));
    EXPECT_EQ(test::fileMode(c.file), 0600u);
}

TEST(UsageCounters, BackwardsClockCountedIsTheSwitchThatCountsANegativeSpan) {
    Counted c;
    auto counters = c.make(true, {*DiagSabotage::named("backwards-clock-counted"), {}});
    counters->start(UsageEvent::channelOpen);
    c.clock.advance(-5);
    counters->stop(UsageEvent::channelOpen);
    EXPECT_EQ(counters->snapshot().events.at("channel-open").durations, (std::vector<std::int64_t>{1, 0, 0, 0, 0}));
}

TEST(UsageCounters, CountsSaturateAndStoredValuesComeIntoRange) {
    Counted c;
    test::writeFile(c.file, R"({"events":{"app-launch":{"count":9999999},"remote-command":{"count":-3},)"
                            R"("channel-open":{"count":4,"durations":[9999999,2,3]},"future-event":{"count":12345678},)"
                            R"("library-play":{"count":0,"durations":[9999999,0,0,0,0]}},)"
                            R"("failures":{"playback-error":9999999,"future-failure":7},"since":1600000000.25})");
    auto counters = c.make();
    auto loaded = counters->snapshot();
    EXPECT_EQ(loaded.since, 1600000000.25);
    // The views: known names only, in range, five buckets for a timed event.
    auto usage = loaded.usage();
    EXPECT_EQ(usage.size(), 4u);
    EXPECT_EQ(usage.at(UsageEvent::remoteCommand).count, 0);
    EXPECT_EQ(usage.at(UsageEvent::channelOpen).durations, (std::vector<std::int64_t>{9999999, 2, 3, 0, 0}));
    EXPECT_EQ(loaded.failureCounts(), (std::map<FailureName, std::int64_t>{{FailureName::playbackError, 9999999}}));

    counters->record(UsageEvent::appLaunch);
    counters->record(UsageEvent::remoteCommand);
    counters->fail(FailureName::playbackError);
    counters->record(UsageEvent::channelOpen);
    auto after = counters->snapshot();
    EXPECT_EQ(after.events.at("app-launch").count, 9999999);
    EXPECT_EQ(after.events.at("remote-command").count, 0) << "-3 plus one is brought to 0, not -2";
    EXPECT_EQ(after.failures.at("playback-error"), 9999999);
    // record keeps the stored durations; addDuration replaces a wrong-sized array.
    EXPECT_EQ(after.events.at("channel-open").durations, (std::vector<std::int64_t>{9999999, 2, 3}));
    counters->addDuration(UsageEvent::channelOpen, 5);
    EXPECT_EQ(counters->snapshot().events.at("channel-open"), (CounterSnapshot{5, std::vector<std::int64_t>{1, 0, 0, 0, 0}}));

    // Names this build does not know go back to the file unchanged.
    counters->flush();
    auto written = json::parse(test::slurp(c.file));
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)["events"]["future-event"], json::Value({{"count", 12345678}}));
    EXPECT_EQ((*written)["failures"]["future-failure"], 7);
    EXPECT_EQ(test::slurp(c.file).find(' '), std::string::npos) << "the file is compact";

    // A bucket at the cap stays there.
    counters->addDuration(UsageEvent::libraryPlay, 1);
    EXPECT_EQ(counters->snapshot().events.at("library-play"),
              (CounterSnapshot{0, std::vector<std::int64_t>{9999999, 0, 0, 0, 0}}));
}

TEST(UsageCounters, AFileThatDoesNotReadStartsANewPeriod) {
    const std::string unreadable[] = {
        R"({"events":{"channel-open":{"count":1,"durations":[0,0,0,0,0],"extra":1}},"failures":{},"since":1})",
        R"({"events":{},"since":1})",
        R"({"events":{},"failures":{},"since":"1"})",
        R"({"events":{"app-launch":{"durations":[]}},"failures":{},"since":1})",
        R"({"events":{"app-launch":{"count":1.5}},"failures":{},"since":1})",
        R"({"events":{},"failures":{"playback-error":"2"},"since":1})",
        R"([1,2])",
        "not json",
    };
    for (const auto& text : unreadable) {
        Counted c;
        test::writeFile(c.file, text);
        auto counters = c.make();
        EXPECT_EQ(counters->snapshot(), (UsageCounters::State{c.clock.wall(), {}, {}})) << text;
        // The only copy is kept aside, and the new period's first write goes
        // beside it, never over it.
        const auto aside = c.file.parent_path() / ("refused-" + c.file.filename().string());
        EXPECT_EQ(test::slurp(aside), text) << "the unreadable file was not kept";
        counters->flush();
        EXPECT_EQ(test::slurp(aside), text) << "the unreadable file was written over";
        EXPECT_TRUE(UsageCounters::load(c.file)) << text;
    }
    // Null durations count as absent; unknown top-level members are ignored.
    Counted c;
    test::writeFile(c.file, R"({"events":{"app-launch":{"count":2,"durations":null}},"failures":{},"since":5,"x":[]})");
    EXPECT_EQ(UsageCounters::load(c.file), (UsageCounters::State{5, {{"app-launch", {2, std::nullopt}}}, {}}));
}

TEST(UsageCounters, RawNamesAndTheOffState) {
    Counted c;
    auto off = c.make(false);
    off->record(UsageEvent::appLaunch);
    off->start(UsageEvent::channelOpen);
    off->stop(UsageEvent::channelOpen);
    off->fail(FailureName::playbackError);
    EXPECT_TRUE(off->record(std::string_view("channel-open")));
    off->flush();
    off->reset();
    EXPECT_EQ(off->snapshot(), (UsageCounters::State{c.clock.wall(), {}, {}}));
    EXPECT_FALSE(fs::exists(c.file));
    off.reset();
    EXPECT_FALSE(fs::exists(c.file)) << "an instance that stays off never writes";

    auto on = c.make();
    EXPECT_TRUE(on->record(std::string_view("channel-open")));
    for (std::string_view refused : {"CHANNEL-OPEN", "", "made-up"}) EXPECT_FALSE(on->record(refused)) << refused;
    EXPECT_EQ(on->snapshot().events.size(), 1u);
    auto open = c.make(true, {*DiagSabotage::named("raw-names-open"), {}});
    EXPECT_TRUE(open->record(std::string_view("made-up")));
    EXPECT_EQ(open->snapshot().events.count("made-up"), 1u);
}

TEST(UsageCounters, WritesMakeAPrivateFolderAndFile) {
    Counted c;
    const fs::path deep = c.folder / "a" / "diagnostics" / UsageCounters::fileName;
    auto counters = UsageCounters::make(deep, true, [&] { return c.clock.wall(); }, {});
    counters->record(UsageEvent::appLaunch);
    counters->flush();
    EXPECT_EQ(countIn(deep, "app-launch"), 1);
    EXPECT_EQ(test::fileMode(deep), 0600u);
    EXPECT_EQ(test::fileMode(deep.parent_path()), 0700u);
    EXPECT_EQ(test::fileMode(deep.parent_path().parent_path()), 0700u);

    // The fault switch leaves the system's default modes.
    const fs::path loose = c.folder / "b" / UsageCounters::fileName;
    auto defaults = UsageCounters::make(loose, true, [&] { return c.clock.wall(); },
                                        {*DiagSabotage::named("spool-permissions-default"), {}});
    defaults->record(UsageEvent::appLaunch);
    defaults->flush();
    EXPECT_NE(test::fileMode(loose), 0600u);
    EXPECT_NE(test::fileMode(loose.parent_path()), 0700u);

    // Counters not persisted: flush writes nothing.
    const fs::path kept = c.folder / "c" / UsageCounters::fileName;
    auto memoryOnly = UsageCounters::make(kept, true, [&] { return c.clock.wall(); },
                                          {*DiagSabotage::named("counters-not-persisted"), {}});
    memoryOnly->record(UsageEvent::appLaunch);
    memoryOnly->flush();
    EXPECT_FALSE(fs::exists(kept));

    // An instance released with a write pending writes nothing afterwards.
    const fs::path released = c.folder / "d" / UsageCounters::fileName;
    auto gone = UsageCounters::make(released, true, [&] { return c.clock.wall(); }, {});
    gone->record(UsageEvent::appLaunch);
    gone.reset();
    EXPECT_FALSE(fs::exists(released.parent_path()));
}

}  // namespace
}  // namespace orlen
