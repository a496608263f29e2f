#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <pthread.h>

#include <glib.h>
#include <unistd.h>

#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Published.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/ThreadName.hpp"
#include "support/LoopWaits.hpp"

using namespace orlen;

// The suite's wait ceiling (test::waitCeiling; this program has no toolkit to include it with).
constexpr double kCeiling = 30;

TEST(MainQueue, PostsRunInOrderFromAnyThread) {
    std::vector<int> order;
    std::thread other([&] {
        for (int i = 0; i < 50; ++i) MainQueue::post([&order, i] { order.push_back(i); });
    });
    other.join();
    ASSERT_TRUE(MainQueue::runUntil([&] { return order.size() == 50; }, kCeiling));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

// A posted job that runs a nested loop (a modal card waiting for its
// answer) sees the jobs behind it run inside that loop, in posting order:
// those posted before the turn that took it as well as those posted from
// inside it or by another thread meanwhile.
TEST(MainQueue, AJobRunningANestedLoopLetsTheJobsBehindItRun) {
    std::vector<std::string> order;
    bool nestedSawThem = false;
    MainQueue::post([&] {
        order.push_back("card");
        MainQueue::post([&] { order.push_back("from the card"); });
        std::thread([&] { MainQueue::post([&] { order.push_back("from a worker"); }); }).join();
        MainQueue::ModalSession session;
        nestedSawThem = MainQueue::runUntil([&] { return order.size() == 5; }, kCeiling);
        order.push_back("answered");
    });
    MainQueue::post([&] { order.push_back("behind 1"); });
    MainQueue::post([&] { order.push_back("behind 2"); });
    ASSERT_TRUE(MainQueue::runUntil([&] { return order.size() == 6; }, 2 * kCeiling));
    EXPECT_TRUE(nestedSawThem) << "the jobs behind the card waited for its answer";
    EXPECT_EQ(order, (std::vector<std::string>{"card", "behind 1", "behind 2", "from the card", "from a worker",
                                               "answered"}));
}

// A job that posts itself again runs once a turn: the loop's other sources
// (a timer here) still get their turn between.
TEST(MainQueue, AJobThatPostsItselfAgainLeavesTheLoopItsOtherSources) {
    int runs = 0;
    bool timerFired = false;
    std::function<void()> again = [&] {
        ++runs;
        if (!timerFired) MainQueue::post(again);
    };
    MainQueue::post(again);
    MainQueue::afterCommon(0.01, [&] { timerFired = true; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return timerFired; }, kCeiling)) << runs << " runs";
    // The last copy still queued runs before this one, and posts no more.
    bool flushed = false;
    MainQueue::post([&] { flushed = true; });
    ASSERT_TRUE(MainQueue::runUntil([&] { return flushed; }, kCeiling));
    EXPECT_GE(runs, 1);
}

// The process's last moments: the program's static objects are gone, the
// threads it left running (a discovery's browse, an engine's release) still
// hand results to the main loop.
namespace {
std::atomic<bool> postAfterExit{false};

// Runs after every static object's destructor, when the program ends; only
// in the child that asked for it. Its exit status tells whether two posts
// made then ran in order.
__attribute__((destructor)) void postAtTheVeryEnd() {
    if (!postAfterExit.load()) return;
    std::vector<int> order;
    std::thread late([&order] {
        for (int i = 0; i < 2; ++i) MainQueue::post([&order, i] { order.push_back(i); });
    });
    late.join();
    for (int i = 0; i < 100 && order.size() < 2; ++i) g_main_context_iteration(nullptr, FALSE);
    _exit(order == std::vector<int>{0, 1} ? 0 : 3);
}
}  // namespace

TEST(MainQueue, APostWhileTheProcessEndsIsTakenSafely) {
    EXPECT_EXIT(
        {
            MainQueue::post([] {});
            MainQueue::runFor(0.05);
            postAfterExit = true;
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(MainQueue, TimersFireCancelAndRepeat) {
    int once = 0, cancelled = 0, ticks = 0;
    MainQueue::after(0.02, [&] { ++once; });
    auto t = MainQueue::after(0.02, [&] { ++cancelled; });
    t.cancel();
    EXPECT_FALSE(t.active());
    auto rep = MainQueue::every(0.01, [&] { return ++ticks < 3; });
    {
        ScopedTimer scoped = MainQueue::after(0.02, [&] { ++cancelled; });
    }  // dropped before it fires
    // The timers are the main loop's real ones: the repeat's third tick is the
    // last to come, and a timer of the test's own due after that gives the
    // cancelled ones their moment too.
    ASSERT_TRUE(test::waitFor([&] { return ticks == 3 && once == 1; }));
    ASSERT_TRUE(test::timersDue(0.03));
    EXPECT_EQ(once, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(rep.active());
}

// A timer kept in the state its own callable shares (a reply and its
// time-out): once the timer has fired for the last time, been cancelled or
// stopped repeating, it lets go of the callable, and the state goes with its
// last outside owner.
TEST(MainQueue, AnEndedTimerLetsGoOfWhatItsCallableHolds) {
    struct Reply {
        MainQueue::Timer timer;
    };
    enum class End { fires, cancelled, cancelledInside, stopsRepeating };
    for (End end : {End::fires, End::cancelled, End::cancelledInside, End::stopsRepeating}) {
        SCOPED_TRACE(static_cast<int>(end));
        int fired = 0;
        auto reply = std::make_shared<Reply>();
        std::weak_ptr<Reply> watch = reply;
        switch (end) {
            case End::fires: reply->timer = MainQueue::after(0.01, [reply, &fired] { ++fired; }); break;
            case End::cancelled:
                reply->timer = MainQueue::after(0.01, [reply, &fired] { ++fired; });
                reply->timer.cancel();
                break;
            case End::cancelledInside:
                reply->timer = MainQueue::every(0.01, [reply, &fired] {
                    ++fired;
                    reply->timer.cancel();
                    return true;
                });
                break;
            case End::stopsRepeating:
                reply->timer = MainQueue::every(0.01, [reply, &fired] { return ++fired < 2; });
                break;
        }
        const int expected = end == End::cancelled ? 0 : end == End::stopsRepeating ? 2 : 1;
        reply.reset();
        ASSERT_TRUE(test::waitFor([&] { return watch.expired(); }));
        ASSERT_TRUE(test::timersDue(0.03));
        EXPECT_EQ(fired, expected);
    }
}

// The loose timers: whole seconds on GLib's grouped second timers, held
// through a modal session like the standard ones; other lengths as `every`.
TEST(MainQueue, LooseTimersFireOnTheSecondTimersAndWaitForModalSessions) {
    int whole = 0, fraction = 0, once = 0;
    auto seconds = MainQueue::everyAbout(1, [&] { return ++whole < 2; });
    auto brief = MainQueue::everyAbout(0.01, [&] { return ++fraction < 3; });
    auto single = MainQueue::afterAbout(1, [&] { ++once; });
    ASSERT_TRUE(test::waitFor([&] { return whole == 2 && fraction == 3 && once == 1; }))
        << whole << " " << fraction << " " << once;
    EXPECT_FALSE(seconds.active());
    EXPECT_FALSE(single.active());

    int held = 0;
    MainQueue::Timer due;
    {
        MainQueue::ModalSession session;
        due = MainQueue::afterAbout(1, [&] { ++held; });
        // A common timer well after it: it fires inside the session.
        bool past = false;
        MainQueue::afterCommon(2.5, [&] { past = true; });
        ASSERT_TRUE(MainQueue::runUntil([&] { return past; }, test::loopWaitCeiling));
        EXPECT_EQ(held, 0) << "a loose timer fired inside a modal session";
    }
    ASSERT_TRUE(test::waitFor([&] { return held == 1; }));
}

TEST(SerialQueue, RunsInOrderSyncWaitsAndDestructionDrains) {
    std::vector<int> seen;
    {
        SerialQueue q("orlen.test.serial");
        for (int i = 0; i < 100; ++i) q.post([&seen, i] { seen.push_back(i); });
        int inside = 0;
        q.sync([&] {
            inside = static_cast<int>(seen.size());
            q.sync([&] { ++inside; });  // nested sync on the queue runs inline
        });
        EXPECT_EQ(inside, 101);
        for (int i = 100; i < 200; ++i) q.post([&seen, i] { seen.push_back(i); });
    }
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
}

// A queue's thread starts with its first job: a queue made at launch and
// never used costs the process no thread, and ends without one.
TEST(SerialQueue, TheThreadStartsWithTheFirstJob) {
    auto threadsNamed = [](const std::string& name) {
        int n = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string line;
            if (std::getline(comm, line) && line == name) ++n;
        }
        return n;
    };
    { SerialQueue unused("orlen.unusedq"); }
    SerialQueue q("orlen.lazyq");
    EXPECT_EQ(threadsNamed("orlen.lazyq"), 0);
    EXPECT_FALSE(q.onQueue());
    bool inside = false;
    q.sync([&] { inside = q.onQueue(); });  // a first sync starts it too
    EXPECT_TRUE(inside);
    EXPECT_FALSE(q.onQueue());
    EXPECT_EQ(threadsNamed("orlen.lazyq"), 1);
    q.postAfter(0, [] {});
    q.sync([] {});
    EXPECT_EQ(threadsNamed("orlen.lazyq"), 1) << "one thread for every job";
}

TEST(SerialQueue, DelayedJobsRunWhenDueAndAJobMayEndItsQueue) {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> seen;
    auto note = [&](std::string what) {
        std::lock_guard g(m);
        seen.push_back(std::move(what));
        cv.notify_all();
    };
    {
        // A real span: the delay itself is what is shown (0.2 s).
        SerialQueue q("orlen.test.delayed");
        const auto posted = std::chrono::steady_clock::now();
        std::chrono::steady_clock::time_point ranAt;
        q.postAfter(0.2, [&] {
            ranAt = std::chrono::steady_clock::now();
            note("late");
        });
        q.postAfter(0.1, [&] { note("early"); });
        q.post([&] { note("now"); });
        {
            std::unique_lock g(m);
            ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(30), [&] { return seen.size() == 3; }));
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"now", "early", "late"}));
        EXPECT_GE(std::chrono::duration<double>(ranAt - posted).count(), 0.2);
        // A delayed job not yet due when the queue ends is dropped, also
        // while the worker is waiting for it (the job after it has run; the
        // wait read the dropped job's due time once it woke).
        q.postAfter(3600, [&] { note("never"); });
        q.post([&] { note("waiting"); });
        {
            std::unique_lock g(m);
            ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(30), [&] { return seen.size() == 4; }));
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"now", "early", "late", "waiting"}));

    // A job that destroys its own queue: the worker ends on its own, after
    // the jobs posted before.
    auto* q = new SerialQueue("orlen.test.self");
    std::atomic<bool> posted{false};
    std::atomic<bool> after{false};
    q->post([&posted, q] {
        while (!posted) std::this_thread::yield();
        delete q;
    });
    q->post([&] { after = true; });
    posted = true;
    EXPECT_TRUE(test::pollFor([&] { return after.load(); }));
}

TEST(NotificationCenter, DeliversOnThePostingThreadOrTheMainLoopAndTokensRemove) {
    NotificationCenter center;
    std::vector<std::string> got;
    std::thread::id postingThread;
    auto direct = center.observe("orlen.watchTick", [&](const Notification& n) {
        postingThread = std::this_thread::get_id();
        got.push_back("direct " + n.userInfo["seconds"].dump());
    });
    auto onMain = center.observe(
        "orlen.watchTick", [&](const Notification& n) { got.push_back("main " + n.object); },
        NotificationCenter::Delivery::MainLoop);
    auto other = center.observe("orlen.ledgerChanged", [&](const Notification&) { got.push_back("wrong"); });
    std::thread poster([&] { center.post("orlen.watchTick", {{"seconds", 5.0}}, "up"); });
    std::thread::id posterID = poster.get_id();
    poster.join();
    EXPECT_EQ(postingThread, posterID);
    ASSERT_TRUE(MainQueue::runUntil([&] { return got.size() == 2; }, kCeiling));
    EXPECT_EQ(got, (std::vector<std::string>{"direct 5.0", "main up"}));
    // A main-loop delivery queued before the token goes away is dropped.
    direct.reset();
    center.post("orlen.watchTick");
    onMain.reset();
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(got.size(), 2u);
}

namespace {
struct Model : Observable {
    Published<int> count{this, 0};
    Published<std::string> title{this, ""};
};
}  // namespace

TEST(Published, FieldsAnnounceBeforeStoringAndTheObjectCoalesces) {
    Model m;
    int changes = 0;
    std::vector<std::string> before;
    m.changed.connect([&] { ++changes; });
    m.count.willSet.connect([&](const int& v) { before.push_back(std::to_string(m.count.get()) + "->" + std::to_string(v)); });
    m.count = 1;
    m.count = 2;
    m.title = "x";
    EXPECT_EQ(before, (std::vector<std::string>{"0->1", "1->2"}));
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(changes, 1);
    m.count = 3;
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(changes, 2);
}

// Every change counts, coalesced or not: a view made between a change and its
// `changed` can tell that it already shows it.
TEST(Published, TheChangeCountCountsEveryChange) {
    Model m;
    EXPECT_EQ(m.changeCount(), 0u);
    m.count = 1;
    m.title = "x";
    EXPECT_EQ(m.changeCount(), 2u);
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(m.changeCount(), 2u) << "the announcement changes nothing";
    m.count = 1;  // the same value is still a change
    EXPECT_EQ(m.changeCount(), 3u);
    ASSERT_TRUE(test::drainPosted());
}

TEST(Published, AnObjectGoneBeforeTheTurnEmitsNothing) {
    int changes = 0;
    {
        Model m;
        m.changed.connect([&] { ++changes; });
        m.count = 9;
    }
    ASSERT_TRUE(test::drainPosted());
    EXPECT_EQ(changes, 0);
}

// A worker names itself; the main thread keeps the program's name, which is
// the process's name to ps and to the swap helper's scan for running copies.
TEST(ThreadName, OnlyWorkersAreRenamed) {
    auto nameOf = [](pthread_t thread) {
        char name[32] = {};
        pthread_getname_np(thread, name, sizeof name);
        return std::string(name);
    };
    const std::string before = nameOf(pthread_self());
    ThreadName::set("not-the-program");
    EXPECT_EQ(nameOf(pthread_self()), before);
    std::string worker;
    std::thread other([&] {
        ThreadName::set("quick-thumbnails-worker");
        worker = nameOf(pthread_self());
    });
    other.join();
    EXPECT_EQ(worker, "umbnails-worker") << "the end of a long name";
}
