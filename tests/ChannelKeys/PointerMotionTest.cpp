/*
 * Tests the arithmetic behind remote pointer movement: choosing a speed, scaling a move to whole
 * pixels with the remainder carried over, and turning movement past a screen edge into scrolling.
 * It also tests the numbering that ties a mouse press to its release.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ChannelKeys/MouseEventNumber.hpp"
#include "ChannelKeys/PointerMotion.hpp"
#include "ChannelKeysSelftest/MouseEventNumberSelftest.hpp"
#include "ChannelKeysSelftest/PointerMotionSelftest.hpp"

using namespace orlen;

TEST(PointerMotion, SelftestsPass) {
    EXPECT_EQ(PointerMotionSelftest::selftest(), std::vector<std::string>{});
    EXPECT_EQ(MouseEventNumberSelftest::selftest(), std::vector<std::string>{});
}

// Absent, zero, negative and non-finite values give the default of 1.4; other values are clamped
// to 0.5 through 3.0. So 1e-300 becomes 0.5, not the default, because it is positive.
TEST(PointerMotion, Speed) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::optional<double> stored;
        double want;
    } cases[] = {{std::nullopt, 1.4}, {0, 1.4}, {-1, 1.4}, {nan, 1.4}, {inf, 1.4}, {-inf, 1.4},
                 {5, 3.0},            {0.2, 0.5}, {0.5, 0.5}, {3.0, 3.0}, {2.2, 2.2}, {1e-300, 0.5}};
    for (auto& c : cases) EXPECT_EQ(PointerMotion::speed(c.stored), c.want) << (c.stored ? *c.stored : -999);
}

// The caller must hand each returned carry to the next call, or slow movement loses its fractions.
// At 1.4 the sums are 1.4, then 1.8, then 2.2, giving moves of 1, 1 and 2.
TEST(PointerMotion, ScaledCarriesFractions) {
    PointerMotion::Carry carry;
    const long long wantX[] = {1, 1, 2};
    const double wantCarry[] = {0.4, 0.8, 0.2};
    for (int i = 0; i < 3; ++i) {
        auto s = PointerMotion::scaled(1, 0, 1.4, carry);
        EXPECT_EQ(s.x, wantX[i]) << i;
        EXPECT_EQ(s.y, 0);
        EXPECT_NEAR(s.carry.x, wantCarry[i], 1e-9) << i;
        carry = s.carry;
    }
    // Rounding is toward zero, so the remainder keeps the sign of the movement: -1.4 becomes -1
    // and -0.4.
    auto back = PointerMotion::scaled(-1, 0, 1.4, {});
    EXPECT_EQ(back.x, -1);
    EXPECT_NEAR(back.carry.x, -0.4, 1e-9);
    // A sum a rounding error short of a whole number counts as it.
    auto nudged = PointerMotion::scaled(0, 1, 1.4, {0, 0.6 - 1e-12});
    EXPECT_EQ(nudged.y, 2);
    EXPECT_NEAR(nudged.carry.y, 0, 1e-9);
    EXPECT_EQ(PointerMotion::scaled(0, 0, 1.4, {}), (PointerMotion::Scaled{0, 0, {0, 0}}));
    // The largest move the protocol allows.
    EXPECT_EQ(PointerMotion::scaled(2000, -2000, 3.0, {}).x, 6000);
    EXPECT_EQ(PointerMotion::scaled(2000, -2000, 3.0, {}).y, -6000);
}

// The scroll is twice the distance between the wanted point and the point reached, with the sign
// reversed: 1289 against 1279 is 10 past the edge, giving -20.
TEST(PointerMotion, EdgeScroll) {
    EXPECT_EQ(PointerMotion::edgeScroll(1289, 400, 1279, 400), (PointerMotion::Scroll{-20, 0}));
    EXPECT_EQ(PointerMotion::edgeScroll(-5, -3, 0, 0), (PointerMotion::Scroll{10, 6}));
    EXPECT_EQ(PointerMotion::edgeScroll(10, 10, 10, 10), (PointerMotion::Scroll{0, 0}));
    // Halves away from zero.
    EXPECT_EQ(PointerMotion::edgeScroll(0.25, -0.25, 0, 0), (PointerMotion::Scroll{-1, 1}));
}

// press() moves to a new number and held() repeats it, which lets a release carry the same number
// as its press. When switched off, both return nothing and the seed is not read.
TEST(MouseEventNumber, PairsDownsWithUps) {
    int seeds = 0;
    auto seed = [&] {
        ++seeds;
        return std::int64_t(41);
    };
    MouseEventNumber off(false);
    EXPECT_FALSE(off.press(seed));
    EXPECT_FALSE(off.held());
    EXPECT_EQ(seeds, 0);

    MouseEventNumber on(true);
    EXPECT_FALSE(on.held());
    EXPECT_EQ(on.press(seed), 42);
    EXPECT_EQ(on.held(), 42);
    EXPECT_EQ(on.press(seed), 43);
    EXPECT_EQ(on.held(), 43);
    EXPECT_EQ(seeds, 1);  // the system's count is read for the first press only
}
