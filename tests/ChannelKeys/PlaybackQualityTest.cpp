// The smoothness verdict: its own cases, then every threshold on both sides.
#include <gtest/gtest.h>

#include <algorithm>

#include "ChannelKeys/PlaybackQuality.hpp"
#include "ChannelKeysSelftest/PlaybackQualitySelftest.hpp"

namespace orlen {
namespace {

using Q = PlaybackQuality;

// Builds an unpaused sample at normal speed. The wall clock comes first here but fourth in Sample,
// and the initializer is positional, so reordering Sample's fields means reordering this line.
Q::Sample at(double wall, double position, std::int64_t frames, std::int64_t dropped = 0, std::int64_t height = 1080) {
    return {position, frames, dropped, wall, false, height, 1};
}

// Matches only the start of a problem, so cases can leave out the figures that follow it.
bool has(const Q::Reading& r, const std::string& prefix) {
    return std::any_of(r.problems.begin(), r.problems.end(), [&](const std::string& p) { return p.starts_with(prefix); });
}

TEST(PlaybackQuality, SelftestPasses) { EXPECT_EQ(PlaybackQualitySelftest::selftest(), std::vector<std::string>{}); }

// Limits are inclusive on the good side. For stalling, 17 s of film in 20 s is 0.85 and passes,
// while 16.9 s is 0.845 and fails. For frame rate, 600 frames in 30 s is 20 a second and passes,
// while 597 is 19.9 and fails. Messages show rounded figures, which is why that failure still
// reads "20 frames a second" and the stall reads "17 s".
TEST(PlaybackQuality, ThresholdsOnBothSides) {
    struct Case {
        const char* name;
        Q::Sample from, to;
        std::int64_t screen;
        bool comparable;
        const char* problem;  // a problem beginning so; null: none at all
        // Has an effect only when problem is set; a null problem already demands an empty list.
        bool expectProblem;
    };
    const Case cases[] = {
        {"5 s apart is comparable", at(0, 100, 0), at(5, 105, 120), 1080, true, nullptr, false},
        {"4.99 s apart is not", at(0, 100, 0), at(4.99, 105, 120), 1080, false, nullptr, false},
        {"exactly 2% dropped is not choppy", at(0, 100, 0), at(30, 130, 1000, 20), 1080, true, "choppy", false},
        {"just over 2% is choppy", at(0, 100, 0), at(30, 130, 1000, 21), 1080, true, "choppy: 2.1% of frames dropped", true},
        {"a ratio of exactly 0.85 is no stall", at(0, 100, 0), at(20, 117, 480), 1080, true, "stalling", false},
        {"below 0.85 stalls", at(0, 100, 0), at(20, 116.9, 480), 1080, true, "stalling: the film moved 17 s in 20 s", true},
        {"exactly 20 fps is not low", at(0, 100, 0), at(30, 130, 600), 1080, true, "low frame rate", false},
        {"below 20 fps is low", at(0, 100, 0), at(30, 130, 597), 1080, true, "low frame rate: 20 frames a second", true},
        {"45 s in 30 s is no jump", at(0, 100, 0), at(30, 145, 720), 1080, true, "stalling", false},
        {"fewer drops than before is another video", at(0, 100, 0, 10), at(30, 130, 720, 9), 1080, false, nullptr, false},
        {"fewer frames than before is another video", at(0, 100, 800), at(30, 130, 720), 1080, false, nullptr, false},
        {"720 lines on a 900-pixel screen", at(0, 100, 0, 0, 720), at(30, 130, 720, 0, 720), 900, true, nullptr, false},
        {"719 lines is low resolution", at(0, 100, 0, 0, 719), at(30, 130, 720, 0, 719), 900, true,
         "low resolution: 719p", true},
        {"720 lines on a 1080 screen", at(0, 100, 0, 0, 720), at(30, 130, 720, 0, 720), 1080, true,
         "below 1080p: 720p on a 1080-pixel-tall screen", true},
        {"1079 lines on a 1080 screen", at(0, 100, 0, 0, 1079), at(30, 130, 720, 0, 1079), 1080, true,
         "below 1080p: 1079p", true},
        {"1079 lines on a 1079 screen", at(0, 100, 0, 0, 1079), at(30, 130, 720, 0, 1079), 1079, true, nullptr, false},
        {"an unknown height", at(0, 100, 0, 0, 0), at(30, 130, 720, 0, 0), 2160, true, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = Q::read(c.from, c.to, c.screen);
        // A fatal check: one wrong answer ends the whole test, and the remaining cases do not run.
        ASSERT_EQ(r.has_value(), c.comparable);
        if (!r) continue;
        // With a named problem only that prefix is looked for, so other problems may be present
        // without failing the case.
        if (!c.problem) EXPECT_EQ(r->problems, std::vector<std::string>{});
        else EXPECT_EQ(has(*r, c.problem), c.expectProblem) << ::testing::PrintToString(r->problems);
    }
}

// A jump leaves progress empty instead of giving it an extreme value, so a seek is not reported as
// a stall. The two positions are 46 s forward and 1.6 s back in 30 s.
TEST(PlaybackQuality, JumpsAreNeitherProgressNorStall) {
    // 46 s in 30 s, and 2 s back.
    for (double position : {146.0, 98.4}) {
        SCOPED_TRACE(position);
        auto r = Q::read(at(0, 100, 0), at(30, position, 720), 1080);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->progress);
        EXPECT_EQ(r->problems, std::vector<std::string>{});
    }
    // A little back (-1 s in 30 s) is a stall, not a jump.
    auto back = Q::read(at(0, 100, 0), at(30, 99, 720), 1080);
    ASSERT_TRUE(back && back->progress);
    EXPECT_TRUE(has(*back, "stalling: the film moved -1 s in 30 s"));
}

// Progress is film time divided by wall time multiplied by the later sample's rate. Here 60 s of
// film in 30 s at rate 2 is 60 / (30 * 2) = 1.0.
TEST(PlaybackQuality, TheLaterRateCountsAndNoneIsNormalSpeed) {
    Q::Sample a = at(0, 100, 0), b = at(30, 160, 720);
    a.rate = 1;
    b.rate = 2;
    auto doubled = Q::read(a, b, 1080);
    ASSERT_TRUE(doubled && doubled->progress);
    EXPECT_DOUBLE_EQ(*doubled->progress, 1.0);
    // A rate of 0 is read as 1 and the earlier sample's 2 is not used instead. The same 60 s in 30
    // s is then twice the expected movement, which counts as a jump, so progress is empty.
    a.rate = 2;
    b.rate = 0;
    auto unknown = Q::read(a, b, 1080);
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->progress);

    // A paused later sample gives no reading at all, even though the window is long enough and the
    // position moved.
    Q::Sample paused = at(30, 130, 720);
    paused.paused = true;
    EXPECT_FALSE(Q::read(at(0, 100, 0), paused, 1080));
}

// Figures come from differences between the samples, not from running totals: 3120 - 2400 = 720
// frames in 30 s is 24 a second, and the 3 drops are divided by those 720.
TEST(PlaybackQuality, FiguresOfASmoothWindow) {
    auto r = Q::read(at(0, 100, 2400), at(30, 130, 3120, 3), 1080);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->framesPerSecond, 24.0);
    EXPECT_DOUBLE_EQ(r->droppedShare, 3.0 / 720);
    EXPECT_DOUBLE_EQ(*r->progress, 1.0);
    // No frames presented: no share, and the counters are missed.
    auto none = Q::read(at(0, 100, 0), at(30, 130, 0), 1080);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->droppedShare, 0);
    // This is the only problem listed: zero frames means that nothing was counted, so it is not
    // also called a low frame rate.
    EXPECT_EQ(none->problems, std::vector<std::string>{"no frame counts from this page, so smoothness is not measured"});
}

}  // namespace
}  // namespace orlen
