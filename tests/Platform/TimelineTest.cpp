/*
 * Drives ManualTimeline by hand through after(), cancel() and advance(), and checks which work
 * ran, in what order and at what time.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"

using namespace orlen;

TEST(ManualTimeline, WorkRunsAtItsMomentInOrderAndCancelledWorkNever) {
    // The wall clock starts at 100 and the monotonic one at 10.
    ManualTimeline time(100, 10);
    std::vector<std::string> ran;
    std::vector<double> at;
    auto note = [&](std::string name) {
        return [&, name] {
            ran.push_back(name);
            at.push_back(time.monotonic());
        };
    };
    time.after(2, note("b"));
    time.after(1, note("a"));
    time.after(2, note("c"));  // same moment as b: scheduling order
    auto dropped = time.after(1.5, note("dropped"));
    EXPECT_EQ(time.waiting(), 4u);
    EXPECT_DOUBLE_EQ(*time.nextDue(), 1);
    dropped.cancel();
    EXPECT_FALSE(dropped.active());

    time.advance(0.5);
    EXPECT_TRUE(ran.empty());
    // Work scheduled by work runs within the same advance when it falls due.
    time.after(1.2, [&] { time.after(0.1, note("nested")); });
    time.advance(10);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "nested", "b", "c"}));
    // The first advance leaves the clock at 10.5. The outer work falls due at 11.7 and schedules
    // "nested" for 11.8, ahead of b and c at 12. The two advances add 10.5 to both clocks.
    EXPECT_THAT(at, testing::Pointwise(testing::DoubleNear(1e-9), std::vector<double>{11, 11.8, 12, 12}));
    EXPECT_DOUBLE_EQ(time.monotonic(), 20.5);
    EXPECT_DOUBLE_EQ(time.wall(), 110.5);
    EXPECT_FALSE(time.nextDue());
    EXPECT_EQ(time.waiting(), 0u);
}

TEST(ManualTimeline, ATimerCancelledFromInsideAnotherNeverRuns) {
    ManualTimeline time;
    bool second = false;
    MainQueue::Timer later;
    // Both timers fall due at the same moment, so the second is cancelled while that moment is
    // being worked through.
    time.after(1, [&] { later.cancel(); });
    later = time.after(1, [&] { second = true; });
    EXPECT_TRUE(later.active());
    time.advance(2);
    EXPECT_FALSE(second);
    EXPECT_FALSE(later.active());
    // A scoped slot cancels on replacement, as the main loop's timers do.
    int fired = 0;
    {
        ScopedTimer slot = time.after(1, [&] { ++fired; });
        slot = time.after(1, [&] { fired += 10; });
    }
    // Replacement cancelled the first timer and the scope's end the second, so this one alone
    // counts; a survivor would have added 1 or 10.
    time.after(0.5, [&] { ++fired; });
    time.advance(1);
    EXPECT_EQ(fired, 1);
}
