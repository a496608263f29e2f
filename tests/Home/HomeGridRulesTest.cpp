// The pure parts of the home grid: columns and frames, the timing curves, the
// cursor's steps, the tile's label and shape. No display.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "ChannelModel/ChannelPresence.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "Home/ChannelTile.hpp"
#include "Home/GridFocusLook.hpp"
#include "Home/HomeGridKeys.hpp"
#include "Home/HomeGridLayout.hpp"
#include "Motion/Motion.hpp"
#include "Platform/Defaults.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;

namespace {

TEST(HomeGridLayout, ColumnsByWidthAndTelevision) {
    struct Case {
        double width;
        bool tv;
        int columns;
    };
    const Case cases[] = {
        {940, false, 3}, {939, false, 2}, {1046, true, 3}, {1045, true, 2}, {250, false, 1}, {250, true, 1},
        {0, false, 1},   {-5, false, 1},  {300, false, 1}, {620, false, 2}, {1260, false, 4}, {330, true, 1},
        {688, true, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HomeGridLayout::columns(c.width, c.tv), c.columns) << c.width << (c.tv ? " tv" : "");
}

TEST(HomeGridLayout, FramesFillColumnsUpToTheMaximumAndCentre) {
    // 940 wide: three columns of (940 - 40) / 3 = 300, rows 0.6 × 300 high and 20 apart.
    auto f = HomeGridLayout::frames(940, 5, false);
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0], (HomeGridLayout::Frame{0, 0, 300, 180}));
    EXPECT_EQ(f[2], (HomeGridLayout::Frame{640, 0, 300, 180}));
    EXPECT_EQ(f[3], (HomeGridLayout::Frame{0, 200, 300, 180}));
    EXPECT_DOUBLE_EQ(HomeGridLayout::height(940, 5, false), 380);
    // 1300 wide holds four columns, each capped at 420: they sit in the middle.
    auto wide = HomeGridLayout::frames(1300, 4, false);
    EXPECT_DOUBLE_EQ(wide[0].width, (1300 - 60) / 4.0);
    auto tv = HomeGridLayout::frames(2000, 2, true);  // five columns of 372.8 with 28 between
    EXPECT_DOUBLE_EQ(tv[1].x - tv[0].x, tv[0].width + 28);
    auto capped = HomeGridLayout::frames(900, 2, true);  // two columns would be 436 wide
    EXPECT_DOUBLE_EQ(capped[0].width, 436);
    auto narrow = HomeGridLayout::frames(250, 2, false);  // under one column: the width it has
    EXPECT_DOUBLE_EQ(narrow[0].width, 250);
    EXPECT_DOUBLE_EQ(narrow[1].y, 150 + 20);
    auto one = HomeGridLayout::frames(600, 3, false);  // one column, capped at 420 and centred
    EXPECT_EQ(one[0], (HomeGridLayout::Frame{90, 0, 420, 252}));
    EXPECT_EQ(one[2], (HomeGridLayout::Frame{90, 2 * (252 + 20), 420, 252}));
    EXPECT_TRUE(HomeGridLayout::frames(940, 0, false).empty());
    EXPECT_EQ(HomeGridLayout::height(940, 0, false), 0);
}

TEST(Motion, EaseOutAndSpring) {
    auto ease = MotionCurve::easeOut(0.15);
    EXPECT_EQ(ease.progress(0), 0);
    EXPECT_EQ(ease.progress(0.15), 1);
    EXPECT_GT(ease.progress(0.075), 0.5);  // ease-out: past halfway at half time
    double last = 0;
    for (int i = 1; i <= 30; ++i) {
        double p = ease.progress(0.005 * i);
        EXPECT_GE(p, last);
        last = p;
    }
    EXPECT_NEAR(cubicBezierTiming(0.42, 0, 0.58, 1, 0.5), 0.5, 1e-6);  // symmetric curve

    // A lively spring overshoots, a critically damped one never does; both come to rest.
    auto bouncy = MotionCurve::spring(0.3, 0.5), stiff = MotionCurve::spring(0.3, 1.0);
    double peak = 0, stiffPeak = 0;
    for (int i = 1; i < 200; ++i) {
        peak = std::max(peak, bouncy.progress(0.005 * i));
        stiffPeak = std::max(stiffPeak, stiff.progress(0.005 * i));
    }
    EXPECT_GT(peak, 1.05);
    EXPECT_LE(stiffPeak, 1.0);
    EXPECT_EQ(bouncy.progress(bouncy.settleTime()), 1);
    EXPECT_LT(ChannelTile::hoverSpring().settleTime(), 0.5);

    AnimatedValue v(0);
    v.animate(10, MotionCurve::easeOut(1), 100);
    EXPECT_TRUE(v.moving(100.5));
    double mid = v.value(100.5);
    EXPECT_GT(mid, 5);
    v.animate(0, MotionCurve::easeOut(1), 100.5);  // turns back from where it is
    EXPECT_DOUBLE_EQ(v.value(100.5), mid);
    EXPECT_EQ(v.value(101.6), 0);
    EXPECT_FALSE(v.moving(101.6));
    v.animate(3, MotionCurve::instant(), 102);
    EXPECT_EQ(v.value(102), 3);
}

TEST(GridFocusLook, EasesAndHonoursReducedMotion) {
    GridFocusLook look;
    GridFocus::Look lifted{1, GridFocus::lift, true};
    EXPECT_TRUE(look.apply(lifted, false, 10));
    EXPECT_FALSE(look.apply(lifted, false, 10.01));  // the same look changes nothing
    EXPECT_GT(look.scale(10.09), 1.0);
    EXPECT_LT(look.scale(10.09), GridFocus::lift);
    EXPECT_DOUBLE_EQ(look.scale(10 + GridFocus::fade), GridFocus::lift);
    EXPECT_TRUE(look.raised());
    EXPECT_TRUE(look.apply(lifted, true, 11));  // reduce motion: back to no scale
    EXPECT_DOUBLE_EQ(look.scale(11 + GridFocus::fade), 1);
    look.apply({GridFocus::dimmed, 1, false}, true, 12);
    EXPECT_DOUBLE_EQ(look.opacity(12 + GridFocus::fade), GridFocus::dimmed);
    EXPECT_FALSE(look.raised());
}

TEST(HomeGridKeys, Steps) {
    struct Case {
        const char* key;
        int index, count, columns;
        std::optional<int> to;
    };
    const Case cases[] = {
        {"Left", 0, 10, 4, 0},   {"Left", 5, 10, 4, 4},  {"Right", 9, 10, 4, 9}, {"Right", 3, 10, 4, 4},
        {"Up", 2, 10, 4, 0},     {"Up", 6, 10, 4, 2},    {"Down", 6, 10, 4, 9},  {"Down", 1, 10, 4, 5},
        {"Down", 1, 10, 0, 2},   {"Down", 1, 10, -3, 2}, {"Return", 1, 10, 4, std::nullopt},
        {"Space", 1, 10, 4, std::nullopt}, {"Left", 0, 0, 4, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HomeGridKeys::step(c.key, c.index, c.count, c.columns), c.to)
            << c.key << " from " << c.index << " of " << c.count << " in " << c.columns;
}

TEST(HomeGridKeys, MoveOpenClearAndLeaveAlone) {
    auto prefs = std::make_unique<Defaults>("com.marivone.orlen", test::freshFolder("keys"), Defaults::Mode::File);
    ChannelPresence presence(*prefs, {}, ChannelPresence::LiveSetup{{}, std::make_shared<ManualClock>()});
    ChannelState state({}, *prefs);
    auto visible = presence.visible();
    ASSERT_GE(visible.size(), 8u);
    state.gridColumns = 3;

    EXPECT_FALSE(HomeGridKeys::handle("Down", state, presence));  // no cursor: nothing taken
    state.cursor = visible[1].id;
    EXPECT_TRUE(HomeGridKeys::handle("Down", state, presence));
    EXPECT_EQ(state.cursor.get(), visible[4].id);
    EXPECT_TRUE(HomeGridKeys::handle("Left", state, presence));
    EXPECT_EQ(state.cursor.get(), visible[3].id);
    EXPECT_FALSE(HomeGridKeys::handle("Tab", state, presence));
    EXPECT_TRUE(HomeGridKeys::handle("Return", state, presence));
    ASSERT_TRUE(state.active.get());
    EXPECT_EQ(state.active.get()->id, visible[3].id);
    EXPECT_FALSE(HomeGridKeys::handle("Left", state, presence));  // a channel is open
    state.home();
    EXPECT_TRUE(HomeGridKeys::handle("Escape", state, presence));
    EXPECT_FALSE(state.cursor.get());

    // A cursor on a channel no longer shown is cleared and the key is not taken.
    state.cursor = visible[2].id;
    presence.hide(visible[2].id);
    EXPECT_FALSE(HomeGridKeys::handle("Right", state, presence));
    EXPECT_FALSE(state.cursor.get());
    // The library shows: the grid takes nothing.
    state.cursor = visible[0].id;
    state.showingChannels = false;
    EXPECT_FALSE(HomeGridKeys::handle("Right", state, presence));
    EXPECT_EQ(state.cursor.get(), visible[0].id);
}

TEST(ChannelTile, LabelAndShape) {
    Channel c;
    c.name = "Nebula";
    EXPECT_EQ(ChannelTile::accessibilityLabel(c, true), "Open Nebula, signed in");
    EXPECT_EQ(ChannelTile::accessibilityLabel(c, false), "Open Nebula");
    EXPECT_EQ(ChannelTile::fit(300, 180), (qx::QXRect{0, 0, 300, 180}));
    EXPECT_EQ(ChannelTile::fit(500, 180), (qx::QXRect{100, 0, 300, 180}));  // height bounds it
    EXPECT_EQ(ChannelTile::fit(300, 400), (qx::QXRect{0, 110, 300, 180}));  // width bounds it
    c.brandHex = 0;
    EXPECT_EQ(ChannelTile::brandColor(c), RGB(0u));  // a brand value of 0 is black
    c.brandHex = 0x12E5A0;
    EXPECT_NEAR(ChannelTile::brandColor(c).g, 0xE5 / 255.0, 1e-12);
}

}  // namespace
