// The registry: held launch work runs once (at the first frame or after 2 s),
// the quit deadline is fixed at its first read, and the lists of players and
// teardowns.
#include <fstream>

#include <gtest/gtest.h>

#include "OrlenApp/QuickPlayer/QuickPlayerRegistry.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

struct Player final : QuickPlayerEntry {
    bool isShown = false;
    bool shown() const override { return isShown; }
};

// Members are initialised in the order they stand: timing's lambda reads dir and timeline, and
// registry takes timeline and timing. Moving one above what it reads would use it before it is
// built.
struct RegistryFixture {
    std::filesystem::path dir = test::freshFolder("registry");
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>();
    std::shared_ptr<QuickTiming> timing = [this] {
        QuickTiming::Options options;
        options.log = dir / "quickplayer.log";
        options.processStart = timeline->wall();
        return std::make_shared<QuickTiming>(timeline, options);
    }();
    QuickPlayerRegistry registry{timeline, timing};

    // Gives each log line's text after its first "ms ", so the expectations don't depend on what
    // stands before it. In a line without "ms ", npos + 3 wraps to 2 and only the first two
    // characters are dropped.
    std::vector<std::string> marks() const {
        std::ifstream in(dir / "quickplayer.log");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find("ms ") + 3));
        return out;
    }
};

TEST(QuickPlayerRegistry, HeldWorkRunsOnceAtTheFirstFrameOrAfterTwoSeconds) {
    {
        RegistryFixture f;
        std::vector<int> ran;
        f.registry.afterFirstPixels([&] { ran.push_back(1); });
        // The second piece of work is held 1 s after the first, so the 5 s advance further down
        // passes the 2 s limit of both.
        f.timeline->advance(1.0);
        f.registry.afterFirstPixels([&] { ran.push_back(2); });
        EXPECT_TRUE(ran.empty());
        f.registry.firstPixels();
        EXPECT_EQ(ran, (std::vector<int>{1, 2}));
        f.timeline->advance(5.0);  // both timers find the list empty
        EXPECT_EQ(ran, (std::vector<int>{1, 2}));
        f.registry.afterFirstPixels([&] { ran.push_back(3); });  // after the frame: at once
        EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
        // One line with a count of 2: the work run at once after the frame isn't counted, and the
        // late timers log nothing.
        EXPECT_EQ(f.marks(), std::vector<std::string>{"launch work held for the first frame: done (2)"});
    }
    {
        RegistryFixture f;
        int ran = 0;
        f.registry.afterFirstPixels([&] { ++ran; });
        // 1.9 s and then 0.1 s test the 2 s limit from both sides.
        f.timeline->advance(1.9);
        EXPECT_EQ(ran, 0);
        f.timeline->advance(0.1);
        EXPECT_EQ(ran, 1);
        f.registry.firstPixels();  // the frame comes later: nothing left to run
        EXPECT_EQ(ran, 1);
        // A direct call with nothing held must add no second line to the log.
        f.registry.runAfterFirstPixels();
        EXPECT_EQ(f.marks(), std::vector<std::string>{"launch work held for the first frame: done (1)"});
    }
}

TEST(QuickPlayerRegistry, TheQuitDeadlineIsFixedAtItsFirstRead) {
    RegistryFixture f;
    double first = f.registry.quitDeadline();
    EXPECT_DOUBLE_EQ(first, f.timeline->monotonic() + 1.0);
    f.timeline->advance(0.5);
    // A deadline worked out afresh here would be 0.5 s later than the first.
    EXPECT_EQ(f.registry.quitDeadline(), first);
}

TEST(QuickPlayerRegistry, KeepsPlayersAndTeardownsUntilTheyGo) {
    RegistryFixture f;
    auto a = std::make_shared<Player>(), b = std::make_shared<Player>();
    b->isShown = true;
    f.registry.opened(a);
    f.registry.opened(b);
    // Only b is shown, so this also checks that the list keeps the order of opening.
    EXPECT_EQ(f.registry.controllersShown(), (std::vector<bool>{false, true}));
    // Never opened, so closing it must leave both entries in place.
    Player stranger;
    f.registry.closed(&stranger);
    EXPECT_EQ(f.registry.controllers().size(), 2u);
    f.registry.closed(a.get());
    ASSERT_EQ(f.registry.controllers().size(), 1u);
    EXPECT_EQ(f.registry.controllers()[0], b);

    // The semaphores serve only as identities here; the test neither acquires nor releases them.
    auto t1 = std::make_shared<std::counting_semaphore<>>(0), t2 = std::make_shared<std::counting_semaphore<>>(0);
    f.registry.tearingDown(t1);
    f.registry.tearingDown(t2);
    f.registry.engineGone(t1);
    EXPECT_EQ(f.registry.teardowns(), std::vector<QuickTeardown>{t2});
}

}  // namespace
}  // namespace orlen
