// The engine lane: ordering and delivery on the main thread, the teardown's
// order and what it drops, the news made from engine events (an engine of the
// test's own answering the binding's calls), and a real libmpv engine's news
// for a generated clip.
#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "MediaEngine/EngineTestSupport.hpp"
#include "OrlenApp/QuickPlayer/QuickEngineLane.hpp"
#include "Platform/MainQueue.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

// The calls the lane makes of an engine, answered from a scripted queue.
struct FakeEngine {
    // Guards `events` alone. The other fields have no lock: a test fills them before the lane
    // works on them, or reads them after a wait on the main queue has shown that the lane's work
    // is done.
    std::mutex lock;
    std::deque<Event> events;
    std::vector<Track> trackList;
    std::vector<Chapter> chapterList;
    std::map<std::string, std::string> strings;
    std::map<std::string, std::int64_t> ints;
    std::vector<int> log;  // what run() work did, in order
    std::thread::id thread;
    bool paused = false;
    std::function<void()> wakeup;
    // Shared rather than a plain member, so a test holding a copy can still read it after the
    // destructor has set it and the engine is gone.
    std::shared_ptr<std::atomic<bool>> destroyed = std::make_shared<std::atomic<bool>>(false);

    ~FakeEngine() { *destroyed = true; }

    // Takes the oldest event off the queue, and answers nullopt rather than waiting when there is
    // none, so a caller can read until empty.
    std::optional<Event> nextEvent() {
        std::lock_guard guard(lock);
        if (events.empty()) return std::nullopt;
        Event e = events.front();
        events.pop_front();
        return e;
    }
    void push(Event e) {
        std::lock_guard guard(lock);
        events.push_back(std::move(e));
    }
    std::vector<Track> tracks() const { return trackList; }
    std::vector<Chapter> chapters() const { return chapterList; }
    // A name that was never scripted gives nullopt, like a property without a value; the news test
    // relies on this for `hwdec`.
    std::optional<std::string> stringProperty(const std::string& name) const {
        auto it = strings.find(name);
        return it == strings.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::int64_t> int64Property(const std::string& name) const {
        auto it = ints.find(name);
        return it == ints.end() ? std::nullopt : std::optional(it->second);
    }
    void pause(bool p) { paused = p; }
    void setWakeupHandler(std::function<void()> handler) { wakeup = std::move(handler); }
    std::vector<std::string> hooks;       // registered
    std::vector<std::uint64_t> continued;  // let go, in order
    bool addHook(const std::string& name) {
        hooks.push_back(name);
        return true;
    }
    void continueHook(std::uint64_t id) { continued.push_back(id); }
    // Kept as a list rather than a map, so setting the same option twice shows up as two entries.
    std::vector<std::pair<std::string, std::string>> settings;  // set(), in order
    bool set(const std::string& name, const std::string& value) {
        settings.emplace_back(name, value);
        return true;
    }
};

using Lane = BasicQuickEngineLane<FakeEngine>;
using NewsKind = QuickEngineNews::Kind;

Track track(std::int64_t id, const char* type) {
    Track t;
    t.id = id;
    t.type = type;
    return t;
}

// Queues 1000 pieces of work, even numbers through run() and odd ones through read(), so that any
// reordering between the two kinds shows in the one log.
TEST(QuickEngineLane, RunsAndReadsInOrderOnOneThreadAndDeliversOnTheMainThread) {
    auto engine = std::make_shared<FakeEngine>();
    Lane lane(engine, nullptr);
    std::vector<int> delivered;
    std::set<std::thread::id> laneThreads;
    bool offMain = false;
    for (int i = 0; i < 1000; ++i) {
        if (i % 2 == 0) {
            // `i` is captured by value because the work runs later on another thread, when the
            // loop has moved on. `laneThreads` can be shared by reference without a lock because
            // the test looks at it only after the wait below.
            lane.run([i, &laneThreads](FakeEngine& e) {
                laneThreads.insert(std::this_thread::get_id());
                e.log.push_back(i);
            });
        } else {
            lane.read(
                [i, &laneThreads](FakeEngine& e) {
                    laneThreads.insert(std::this_thread::get_id());
                    e.log.push_back(i);
                    // The log's length just after the append is the number's place plus one if
                    // nothing was skipped or reordered: for i = 3 the log holds 0, 1, 2, 3 and the
                    // answer is 4.
                    return static_cast<int>(e.log.size());
                },
                [&, i](int size) {
                    // Latches: one delivery on another thread keeps it true, whatever the later
                    // ones do.
                    offMain = offMain || !MainQueue::isMainThread();
                    EXPECT_EQ(size, i + 1);
                    delivered.push_back(i);
                });
        }
    }
    // The last item queued, 999, is a read, so its delivery means that all the runs before it are
    // done too, and the log can be compared from this thread.
    ASSERT_TRUE(MainQueue::runUntil([&] { return delivered.size() == 500; }, 30));
    EXPECT_FALSE(offMain);
    EXPECT_EQ(laneThreads.size(), 1u);
    EXPECT_FALSE(laneThreads.count(std::this_thread::get_id()));
    // Just the odd numbers are read, so the deliveries must be 1, 3, 5 and so on: index 2 holds 5.
    for (std::size_t i = 0; i < delivered.size(); ++i) EXPECT_EQ(delivered[i], static_cast<int>(2 * i + 1));
    std::vector<int> expected(1000);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(engine->log, expected);
}

TEST(QuickEngineLane, TeardownSignalsThenCallsBackAndDropsLaterWork) {
    auto engine = std::make_shared<FakeEngine>();
    // Copied, like the weak pointer below, before the engine is handed over, since `engine` is
    // null afterwards.
    auto destroyed = engine->destroyed;
    bool paused = false;
    std::weak_ptr<FakeEngine> weak = engine;
    // Moves the test's own reference into the lane. Were a copy kept here, the engine would
    // outlive the teardown and the checks on `weak` and `destroyed` would fail.
    Lane lane(std::exchange(engine, nullptr), nullptr);
    // Leaves an event waiting in the engine, so that the drain queued after the teardown would
    // have news to deliver if it ran; its silence then means that it was dropped.
    lane.run([&](FakeEngine& e) { e.push(Event::of(Event::Kind::fileLoaded)); });

    // The keep-alive sees the engine gone before it is released itself.
    struct KeepAlive {
        std::shared_ptr<std::atomic<bool>> engineGone;
        bool* sawEngineGone;
        // Records whether the engine's destructor had already run at the moment this object is let
        // go.
        ~KeepAlive() { *sawEngineGone = engineGone->load(); }
    };
    bool keptPastEngine = false;
    // The temporary given to make_shared is destroyed on this line as well and writes false, the
    // engine still being alive. The value checked later is the one written when the shared object
    // itself goes.
    auto keep = std::make_shared<KeepAlive>(KeepAlive{destroyed, &keptPastEngine});
    std::weak_ptr<KeepAlive> keepWeak = keep;

    int thenCalls = 0;
    bool signalledBeforeThen = false;
    QuickTeardown handed;
    // Despite its name, the flag becomes true when this work ran and found the engine not yet
    // paused. It was queued before the teardown, so it must still be carried out.
    lane.run([&](FakeEngine& e) { paused = !e.paused; });
    auto teardown = lane.destroy(std::move(keep), [&](QuickTeardown t) {
        ++thenCalls;
        handed = t;
        // Taking the signal without waiting succeeds only if it was given before this callback. It
        // is put back at once, so the teardown that destroy() returned stays signalled for anyone
        // else who waits on it.
        signalledBeforeThen = t->try_acquire();
        if (signalledBeforeThen) t->release();
    });
    bool readDelivered = false, ranAfter = false, drained = false;
    lane.read([](FakeEngine&) { return 1; }, [&](int) { readDelivered = true; });
    lane.run([&](FakeEngine&) { ranAfter = true; });
    lane.drain([&](std::vector<QuickEngineNews>) { drained = true; });

    // Waits for the callback and for the release of the keep-alive, so the checks below hold
    // whichever of the two comes first.
    ASSERT_TRUE(MainQueue::runUntil([&] { return thenCalls == 1 && keepWeak.expired(); }, 30));
    EXPECT_TRUE(paused);
    EXPECT_TRUE(*destroyed);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(signalledBeforeThen);
    EXPECT_EQ(handed, teardown);
    EXPECT_TRUE(keptPastEngine);
    // Whatever was queued after the teardown is never called nor delivered:
    // a second teardown, queued after all of it, answers after it would have.
    bool barrier = false;
    lane.destroy(nullptr, [&](QuickTeardown) { barrier = true; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return barrier; }, 30));
    EXPECT_FALSE(readDelivered);
    EXPECT_FALSE(ranAfter);
    EXPECT_FALSE(drained);
}

TEST(QuickEngineLane, EngineEventsBecomeNewsInOrderUntilShutdown) {
    auto engine = std::make_shared<FakeEngine>();
    // Four tracks of three types, in step with the count of 4 in the scripted property change,
    // while the news must carry the list itself.
    engine->trackList = {track(1, "video"), track(1, "audio"), track(2, "audio"), track(1, "sub")};
    engine->chapterList = {{std::string("One"), 0.0}, {std::nullopt, 30.0}};
    engine->strings = {{"path", "/films/a.mp4"}, {"current-vo", "libmpv"}};
    engine->ints = {{"dwidth", 1280}, {"dheight", 720}};
    // Fourteen events, of which nine become news. The audio reconfiguration, event 42 and the seek
    // make none, and the two after the shutdown must never be read.
    for (Event e : {Event::of(Event::Kind::fileLoaded), Event::of(Event::Kind::videoReconfig),
                    Event::of(Event::Kind::audioReconfig), Event::other(42), Event::of(Event::Kind::seek),
                    Event::of(Event::Kind::playbackRestart), Event::propertyChange("track-list/count", std::int64_t{4}),
                    Event::propertyChange("chapter-list/count", std::int64_t{2}),
                    Event::propertyChange("pause", true), Event::propertyChange("duration", std::nullopt),
                    Event::endFile(-1), Event::of(Event::Kind::shutdown), Event::of(Event::Kind::fileLoaded),
                    Event::endFile(0)})
        engine->push(e);

    auto dir = test::freshFolder("lane-trace");
    QuickTiming::Options options;
    options.log = dir / "quickplayer.log";
    options.processStart = Clock::system()->wall();
    auto timing = std::make_shared<QuickTiming>(Clock::system(), options);
    Lane lane(engine, timing);
    std::vector<QuickEngineNews> news;
    std::vector<std::size_t> batchSizes;
    auto consumer = [&](std::vector<QuickEngineNews> batch) {
        // Sizes are kept apart from the news because joining the batches in one list would hide
        // how they were split.
        batchSizes.push_back(batch.size());
        for (auto& n : batch) news.push_back(n);
    };
    // The engine's wake-up only queues a drain.
    lane.run([&](FakeEngine& e) { e.setWakeupHandler(lane.wakeupHandler(consumer)); });
    // The events were pushed before there was a handler, and push() does not call it, so the test
    // wakes the lane by hand. Running this as lane work places it after the handler's
    // installation.
    lane.run([](FakeEngine& e) { e.wakeup(); });
    ASSERT_TRUE(MainQueue::runUntil([&] { return !news.empty() && news.back().kind == NewsKind::shutdown; }, 30));
    lane.drain(consumer);  // a later pass reports nothing after the shutdown
    int marker = 0;
    // Queued behind the extra drain and posted from the lane, so by the time the marker is set,
    // anything that drain had delivered would already be in `news`.
    lane.run([&](FakeEngine&) { MainQueue::post([&] { marker = 1; }); });
    ASSERT_TRUE(MainQueue::runUntil([&] { return marker == 1; }, 30));

    std::vector<NewsKind> kinds;
    for (auto& n : news) kinds.push_back(n.kind);
    EXPECT_EQ(kinds, (std::vector<NewsKind>{NewsKind::fileLoaded, NewsKind::videoReconfig, NewsKind::playbackRestart, NewsKind::tracks,
                                        NewsKind::chapters, NewsKind::property, NewsKind::property, NewsKind::endFile,
                                        NewsKind::shutdown}));
    // Builds a list of ones as long as the news: each item arrived in a batch of its own, though
    // all the events were waiting together.
    EXPECT_EQ(batchSizes, std::vector<std::size_t>(news.size(), 1));
    EXPECT_EQ(news[0].path, "/films/a.mp4");
    EXPECT_EQ(news[0].tracks.size(), 4u);
    EXPECT_EQ(news[1].width, 1280);
    EXPECT_EQ(news[1].height, 720);
    EXPECT_EQ(news[1].videoOutput, "libmpv");
    // The engine was given no `hwdec` value, and the news carries a question mark in its place.
    EXPECT_EQ(news[1].hwdec, "?");
    EXPECT_EQ(news[3].tracks, engine->trackList);  // the whole list, not the count
    EXPECT_EQ(news[4].chapters, engine->chapterList);
    EXPECT_EQ(news[5].name, "pause");
    EXPECT_EQ(news[5].value, std::optional<Scalar>(true));
    // A property change without a value is still reported, with the value empty, rather than
    // dropped.
    EXPECT_FALSE(news[6].value.has_value());
    EXPECT_EQ(news[7].reason, -1);

    // Every event was traced while tracing was on, then none.
    timing->setTracing(false);
    engine->push(Event::of(Event::Kind::seek));
    std::ifstream in(options.log);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("engine event file-loaded (lane)"), std::string::npos);
    // An event that makes no news is still written to the trace.
    EXPECT_NE(text.find("engine event event 42 (lane)"), std::string::npos);
    EXPECT_NE(text.find("engine event property track-list/count (lane)"), std::string::npos);
    EXPECT_NE(text.find("engine event end-file(-1) (lane)"), std::string::npos);
    // This end of file was scripted behind the shutdown, so its absence shows that reading stopped
    // there; the -1 one before it was traced.
    EXPECT_EQ(text.find("end-file(0)"), std::string::npos);
}

// What the lane does with the engine's stops: its own held until the
// release and then let go in order, later ones and any other let go as soon
// as they are read, and no news made of them. At each of its own, held or
// not, the opened file's decoder gets its threads before it is made.
TEST(QuickEngineLane, HeldFilesWaitBeforeTheirPicturesUntilReleased) {
    auto engine = std::make_shared<FakeEngine>();
    Track film = track(1, "video");
    film.width = 3840;
    film.height = 2160;
    film.frameRate = 30;
    engine->trackList = {film};
    Lane lane(engine, nullptr, 8);
    std::vector<QuickEngineNews> news;
    auto consumer = [&](std::vector<QuickEngineNews> batch) {
        for (auto& n : batch) news.push_back(n);
    };
    // Work at the tail of the lane posts back to the main thread, so when it returns, the hold,
    // drain or release queued earlier has taken effect and `continued` and `settings` can be read
    // here.
    auto settle = [&] {
        bool done = false;
        lane.run([&](FakeEngine&) { MainQueue::post([&] { done = true; }); });
        ASSERT_TRUE(MainQueue::runUntil([&] { return done; }, 30));
    };
    // Has to come before the drain that reads the stops; otherwise 7 and 9 would be let go as they
    // were read.
    lane.holdPictures();
    engine->push(Event::hook(Lane::pictureHook, 7));
    engine->push(Event::hook("on_load", 8));
    engine->push(Event::hook(Lane::pictureHook, 9));
    lane.drain(consumer);
    settle();
    EXPECT_EQ(engine->hooks, std::vector<std::string>{Lane::pictureHook});
    // Stop 8 came after 7 yet is let go first: a held stop does not block the reading of those
    // behind it.
    EXPECT_EQ(engine->continued, std::vector<std::uint64_t>{8});
    lane.releasePictures();
    engine->push(Event::hook(Lane::pictureHook, 10));
    lane.drain(consumer);
    settle();
    // The release lets go 7 and 9 in the order they arrived, and 10, read when the hold is over,
    // passes at once.
    EXPECT_EQ(engine->continued, (std::vector<std::uint64_t>{8, 7, 9, 10}));
    EXPECT_TRUE(news.empty());
    const std::pair<std::string, std::string> threads{Lane::decoderThreadsOption, "4"};
    // Three settings for the three picture stops 7, 9 and 10; stop 8, of another name, sets
    // nothing. The value 4 is what the lane picks for this 3840 by 2160 film at 30 frames a second
    // when built with 8.
    EXPECT_EQ(engine->settings, (std::vector{threads, threads, threads}));
}

// A real engine opens the clip and stops before its pictures: nothing past
// the opening (file-loaded comes once the tracks are chosen) is reported
// until the release, then the clip plays as usual, decoded with the threads
// the lane chose at the stop.
TEST(QuickEngineLane, ARealEngineOpensAHeldClipAndPlaysItOnceReleased) {
    auto dir = test::freshFolder("lane-hold");
    QuickTiming::Options options;
    options.log = dir / "quickplayer.log";
    options.processStart = Clock::system()->wall();
    auto timing = std::make_shared<QuickTiming>(Clock::system(), options);
    auto engineOptions = test::quietOptions();
    // Makes the engine write its own log in detail, so the end of the test can check the thread
    // count in libmpv's words and not just in the lane's.
    engineOptions.emplace_back("log-file", (dir / "engine.log").string());
    engineOptions.emplace_back("msg-level", "all=v");
    auto engine = MPVEngine::create(MPVEngine::VideoOutput::none, std::nullopt, "no", engineOptions);
    QuickEngineLane lane(engine, timing, 8);
    // Leaves the lane as the holder of the engine, so the teardown at the end really ends it.
    engine.reset();
    std::vector<QuickEngineNews> news;
    auto consumer = [&](std::vector<QuickEngineNews> batch) {
        for (auto& n : batch) news.push_back(n);
    };
    lane.holdPictures();
    // The handler is installed before the load within the same piece of work, so the events of the
    // opening find it in place.
    lane.run([&](MPVEngine& e) {
        e.setWakeupHandler(lane.wakeupHandler(consumer));
        e.load(MediaURL::file(test::engineMedia("short.mp4")), 0);
    });
    // Reads the whole trace again at each call, since the lane is still adding to it while the
    // test waits.
    auto logged = [&](const std::string& line) {
        std::ifstream in(options.log);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        return text.find(line) != std::string::npos;
    };
    ASSERT_TRUE(MainQueue::runUntil([&] { return logged("held before its pictures"); }, test::engineWaitCeiling));
    bool read = false;
    std::optional<double> duration;
    // Also shows that the lane goes on answering reads while a file is held. `read` is separate
    // from the value because an empty duration is an answer too, and must end the wait.
    lane.read([](MPVEngine& e) { return e.duration(); },
              [&](std::optional<double> value) {
                  duration = value;
                  read = true;
              });
    ASSERT_TRUE(MainQueue::runUntil([&] { return read; }, test::engineWaitCeiling));
    ASSERT_TRUE(duration.has_value());  // opened: its length is known
    EXPECT_GT(*duration, 0);
    // Passes on an empty list as well: other news may arrive during the hold, but not this kind.
    for (auto& n : news) EXPECT_NE(n.kind, NewsKind::fileLoaded);
    lane.releasePictures();
    auto seen = [&](NewsKind kind) {
        return std::any_of(news.begin(), news.end(), [&](const QuickEngineNews& n) { return n.kind == kind; });
    };
    // Playback starting is the last of the three kinds looked for, so the other two can then be
    // checked without waiting.
    ASSERT_TRUE(MainQueue::runUntil([&] { return seen(NewsKind::playbackRestart); }, test::engineWaitCeiling));
    EXPECT_TRUE(seen(NewsKind::fileLoaded));
    EXPECT_TRUE(seen(NewsKind::videoReconfig));
    EXPECT_TRUE(logged("pictures released (lane)"));
    // The small clip's decoder was made with two threads.
    EXPECT_TRUE(logged("decoder threads 2 (lane)"));
    bool gone = false;
    // The engine is taken down before its log is opened, so the file is read when the engine is no
    // longer writing to it.
    lane.destroy(nullptr, [&](QuickTeardown) { gone = true; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return gone; }, test::engineWaitCeiling));
    std::ifstream engineLog(dir / "engine.log");
    std::string engineText((std::istreambuf_iterator<char>(engineLog)), {});
    EXPECT_NE(engineText.find("Requesting 2 threads for decoding"), std::string::npos);
}

TEST(QuickEngineLane, ARealEngineReportsTheClipLoadingInOrder) {
    auto engine = MPVEngine::create(MPVEngine::VideoOutput::none, std::nullopt, "no", test::quietOptions());
    // Asks for the count as an integer before the lane takes over; the lane turns its changes into
    // the track lists awaited further down.
    engine->observe("track-list/count", MPVEngine::ObservedFormat::int64);
    QuickEngineLane lane(engine, nullptr);
    std::weak_ptr<MPVEngine> weak = engine;
    engine.reset();
    std::vector<QuickEngineNews> news;
    auto consumer = [&](std::vector<QuickEngineNews> batch) {
        for (auto& n : batch) news.push_back(n);
    };
    lane.run([&](MPVEngine& e) {
        e.setWakeupHandler(lane.wakeupHandler(consumer));
        e.load(MediaURL::file(test::engineMedia("short.mp4")), 0);
    });
    // Gives the position of the first news of a kind, or -1 if none has come, so the same helper
    // serves for waiting and for comparing order.
    auto index = [&](NewsKind kind) {
        for (std::size_t i = 0; i < news.size(); ++i)
            if (news[i].kind == kind) return static_cast<long>(i);
        return -1L;
    };
    ASSERT_TRUE(MainQueue::runUntil([&] { return index(NewsKind::playbackRestart) >= 0; }, test::engineWaitCeiling));
    // Stops the test here if the file was never reported, because the index is used below as an
    // unsigned position and -1 would point far outside the list.
    ASSERT_GE(index(NewsKind::fileLoaded), 0);
    // A missing video reconfiguration fails here too, as its -1 cannot be greater than the
    // position of the loaded file.
    EXPECT_LT(index(NewsKind::fileLoaded), index(NewsKind::videoReconfig));
    EXPECT_LT(index(NewsKind::videoReconfig), index(NewsKind::playbackRestart));
    auto loaded = news[static_cast<std::size_t>(index(NewsKind::fileLoaded))];
    EXPECT_EQ(loaded.path, test::engineMedia("short.mp4").string());
    EXPECT_EQ(news[static_cast<std::size_t>(index(NewsKind::videoReconfig))].width, 160);
    // The observed count arrives as the whole list: a video and an audio track.
    ASSERT_TRUE(MainQueue::runUntil(
        [&] {
            // Searches all the news so far instead of the latest item, so lists of another length,
            // or other news after the right one, do not matter.
            for (auto& n : news)
                if (n.kind == NewsKind::tracks && n.tracks.size() == 2) return true;
            return false;
        },
        test::engineWaitCeiling));

    bool gone = false;
    lane.destroy(nullptr, [&](QuickTeardown) { gone = true; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return gone; }, test::engineWaitCeiling));
    // Nothing else, such as the wake-up handler or work left in the queue, may still own the
    // engine once the teardown has called back.
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace orlen
