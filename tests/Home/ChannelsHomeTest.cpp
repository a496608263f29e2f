// The home grid in a real window under Xvfb: columns, television mode, the
// cursor's ring and the sidebar, hover order, selection styles, the pop-out
// and its anchors, reduced motion, scrolling, reordering and the pictures.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "Home/ChannelTile.hpp"
#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "HomeGridSupport.hpp"
#include "UnseenKeep.hpp"
#include "support/Waits.hpp"

using namespace orlen;
using orlen::test::HomeFixture;

namespace {

class ChannelsHomeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::initToolkit(); }
};

TEST_F(ChannelsHomeTest, ColumnsFollowTheWidthAndTelevision) {
    HomeFixture f;
    EXPECT_EQ(f.state->gridColumns, 3);  // (940 + 20) / 320
    f.setGridWidth(939);
    EXPECT_EQ(f.state->gridColumns, 2);
    f.setGridWidth(250);
    EXPECT_EQ(f.state->gridColumns, 1);
    f.setGridWidth(1046);
    EXPECT_EQ(f.state->gridColumns, 3);
    f.home->setTelevision(true);
    EXPECT_EQ(f.state->gridColumns, 3);  // (1046 + 28) / 358
    f.home->setTelevision(false);

    // At a fixed width, television mode recomputes at once, before any layout,
    // hides the hint and moves to the wider columns 28 apart.
    f.setGridWidth(1000);
    EXPECT_EQ(f.state->gridColumns, 3);
    EXPECT_TRUE(f.home->hint().get_visible());
    EXPECT_FALSE(f.home->hint().get_text().empty());
    f.home->setTelevision(true);
    EXPECT_EQ(f.state->gridColumns, 2);  // (1000 + 28) / 358
    EXPECT_FALSE(f.home->hint().get_visible());
    f.settle();
    auto v = f.visible();
    auto a = *f.home->grid().frameOf(v[0].id), b = *f.home->grid().frameOf(v[1].id), c = *f.home->grid().frameOf(v[2].id);
    EXPECT_DOUBLE_EQ(b.x - a.x, a.width + 28);
    EXPECT_DOUBLE_EQ(c.y - a.y, a.height + 28);
    EXPECT_DOUBLE_EQ(a.width, 440);  // (1000 - 28) / 2 = 486, capped at 440
}

TEST_F(ChannelsHomeTest, HeaderShowsTheAddButtonOnlyWithoutASidebar) {
    HomeFixture f;
    EXPECT_EQ(f.home->title().get_text().raw(), "Channels");
    EXPECT_TRUE(f.home->addButton().get_visible());
    EXPECT_EQ(f.home->addButton().get_tooltip_text().raw(), "Every other service you could connect");
    f.home->addButton().activate();
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.pickersAsked > 0; }, test::waitCeiling));
    EXPECT_EQ(f.pickersAsked, 1);
    EXPECT_TRUE(f.home->showPicker());
    f.home->pickerDismissed();
    EXPECT_FALSE(f.home->showPicker());
    f.home->setHasRail(true);
    EXPECT_FALSE(f.home->addButton().get_visible());

    // The page is drawn on the palette's background, and follows a new palette at once.
    EXPECT_TRUE(test::near(f.render("light-page").at(4, 4), Palette::light().background, 2));
    f.home->setPalette(Palette::dark());
    f.settle();
    auto dark = f.render("dark-page");
    EXPECT_TRUE(test::near(dark.at(4, 4), Palette::dark().background, 2));
    // The title is drawn in the dark palette's primary text colour: some of its pixels match it.
    double tx = 0, ty = 0;
    ASSERT_TRUE(f.home->title().translate_coordinates(*f.home, 0, 0, tx, ty));
    int matches = 0;
    for (int x = static_cast<int>(tx); x < tx + f.home->title().get_width(); ++x)
        for (int y = static_cast<int>(ty); y < ty + f.home->title().get_height(); ++y)
            matches += test::near(dark.at(x, y), Palette::dark().textPrimary, 8);
    EXPECT_GT(matches, 20);
}

TEST_F(ChannelsHomeTest, RingHidesWhileTheSidebarHoldsTheFocus) {
    HomeFixture f;
    auto v = f.visible();
    const std::string id = v[4].id;
    f.state->cursor = id;
    f.settle();
    const RGB ringColor = Palette::light().signedIn;
    auto frame = f.frameInHome(id);
    // A point on the ring: the left edge at mid-height, one pixel in.
    int rx = static_cast<int>(frame.x) + 1, ry = static_cast<int>(frame.midY());
    // Tiles at their resting size here: the cursor's tile lifts 1.06 in the dim style.
    auto lifted = f.render("ring-on");
    EXPECT_TRUE(f.home->cell(id)->hasRing());
    int ringPixels = 0;
    for (int dx = -12; dx <= 4; ++dx) ringPixels += test::near(lifted.at(rx + dx, ry), ringColor, 10);
    EXPECT_GE(ringPixels, 2) << "no ring left of " << rx << "," << ry << " in the picture ring-on";

    f.rail.key = std::string("channels");
    f.settle();
    for (auto* cell : f.home->grid().cells()) EXPECT_FALSE(cell->hasRing()) << cell->id();
    EXPECT_FALSE(f.home->focusCursor());
    auto hidden = f.render("ring-off");
    int left = 0;
    for (int dx = -12; dx <= 4; ++dx) left += test::near(hidden.at(rx + dx, ry), ringColor, 10);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(f.state->cursor.get(), id);  // the cursor stays stored

    f.rail.key = std::nullopt;
    f.settle();
    EXPECT_TRUE(f.home->cell(id)->hasRing());
}

// One mark: the cursor's tile holds the window's focus, the cursor follows
// the focus onto a tile (Tab, a click) and goes when anything else takes it;
// the focused tile shows the cursor's ring alone, no theme outline.
TEST_F(ChannelsHomeTest, TheCursorAndTheKeyboardFocusAreOneMark) {
    HomeFixture f({}, 1001);  // tiles of a fractional height: a lifted one's bounds leave its row
    auto v = f.visible();
    ASSERT_GE(v.size(), 6u);
    auto focused = [&] { return f.window->get_focus(); };
    f.state->cursor = v[2].id;
    EXPECT_TRUE(MainQueue::runUntil([&] { return focused() == f.home->cell(v[2].id); }, test::waitCeiling))
        << "the cursor's tile did not take the focus";
    f.state->cursor = v[3].id;
    EXPECT_TRUE(MainQueue::runUntil([&] { return focused() == f.home->cell(v[3].id); }, test::waitCeiling))
        << "the focus stayed behind the cursor";
    // Tab hands the focus on along the tiles in their order, across the rows
    // and whatever the lifted tile's drawn size, and the cursor goes with it.
    f.settle();
    for (size_t i = 4; i < std::min<size_t>(v.size(), 10); ++i) {
        ASSERT_TRUE(f.window->child_focus(Gtk::DirectionType::TAB_FORWARD));
        EXPECT_EQ(focused(), f.home->cell(v[i].id)) << "Tab from tile " << i - 1;
        EXPECT_TRUE(MainQueue::runUntil([&] { return f.state->cursor.get() == v[i].id; }, test::waitCeiling));
        if (i % 2) f.settle();  // at rest, and on its way to the lifted look
    }
    f.state->cursor = v[4].id;
    EXPECT_TRUE(MainQueue::runUntil([&] { return focused() == f.home->cell(v[4].id); }, test::waitCeiling));
    f.settle();
    ASSERT_TRUE(f.window->child_focus(Gtk::DirectionType::TAB_BACKWARD));
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.state->cursor.get() == v[3].id; }, test::waitCeiling));
    f.settle();
    EXPECT_TRUE(f.home->cell(v[3].id)->hasRing());
    EXPECT_FALSE(f.home->cell(v[4].id)->hasRing());
    // The focus shown by keys draws nothing of the theme's on the tile.
    f.window->set_focus_visible(false);
    f.settle();
    auto plain = f.render("one-mark-focus-hidden");
    f.window->set_focus_visible(true);
    f.settle();
    auto shown = f.render("one-mark-focus-shown");
    EXPECT_EQ(plain.rgba, shown.rgba) << "a second ring is drawn on the focused tile";
    f.window->set_focus_visible(false);
    // Another widget takes the focus: the cursor goes.
    ASSERT_TRUE(f.home->addButton().grab_focus());
    EXPECT_TRUE(MainQueue::runUntil([&] { return !f.state->cursor.get(); }, test::waitCeiling));
    // A click on a tile focuses it (the button's own press), and the cursor comes to it.
    ASSERT_TRUE(f.home->cell(v[1].id)->grab_focus());
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.state->cursor.get() == v[1].id; }, test::waitCeiling));
    // The tile's menu holds the focus while it is open; the cursor stays on the tile.
    ASSERT_TRUE(f.home->openMenu(v[1].id));
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.home->menu()->get_mapped(); }, test::waitCeiling));
    f.settle();
    EXPECT_EQ(f.state->cursor.get(), v[1].id) << "the menu's focus took the cursor off its tile";
    f.home->menu()->popdown();
    EXPECT_TRUE(MainQueue::runUntil([&] { return !f.home->menu()->get_mapped(); }, test::waitCeiling));
    // Nothing focused (the key path took the focus off) keeps the cursor where it is.
    f.window->unset_focus();
    f.settle();
    EXPECT_EQ(f.state->cursor.get(), v[1].id);
    // The sidebar's remote walk hides the cursor; leaving it, the tile takes the focus back.
    f.rail.key = std::string("channels");
    f.settle();
    f.rail.key = std::nullopt;
    EXPECT_TRUE(MainQueue::runUntil([&] { return focused() == f.home->cell(v[1].id); }, test::waitCeiling));
    // The cursor cleared (Escape) takes the focus off its tile: no mark is left.
    f.state->cursor = std::nullopt;
    EXPECT_TRUE(MainQueue::runUntil([&] { return focused() == nullptr; }, test::waitCeiling));
}

TEST_F(ChannelsHomeTest, EnterBeforeLeaveKeepsTheNewTileHovered) {
    HomeFixture f;
    auto v = f.visible();
    f.home->pointerEntered(v[0].id);
    f.home->pointerEntered(v[1].id);  // B's enter before A's leave
    f.home->pointerLeft(v[0].id);
    EXPECT_EQ(f.home->hovered(), v[1].id);
    f.settle();
    // Dim style: the hovered tile is raised at its own size, the others step back.
    EXPECT_EQ(f.home->cell(v[1].id)->focusLook.look(), (GridFocus::Look{1, 1, true}));
    EXPECT_EQ(f.home->cell(v[0].id)->focusLook.look(), (GridFocus::Look{GridFocus::dimmed, 1, false}));
    f.home->pointerLeft(v[1].id);
    EXPECT_FALSE(f.home->hovered());
    f.settle();
    EXPECT_EQ(f.home->cell(v[0].id)->focusLook.look(), GridFocus::plain);

    // While a tile is dragged every look is plain, cursor or not.
    f.state->cursor = v[3].id;
    f.home->setDragging(v[5].id);
    f.settle();
    for (auto* cell : f.home->grid().cells()) EXPECT_EQ(cell->focusLook.look(), GridFocus::plain) << cell->id();
    EXPECT_TRUE(f.home->cell(v[3].id)->hasRing());  // the ring marks the cursor all the same
    f.home->setDragging(std::nullopt);
    f.settle();
    EXPECT_EQ(f.home->cell(v[3].id)->focusLook.look(), (GridFocus::Look{1, GridFocus::lift, true}));
}

TEST_F(ChannelsHomeTest, SelectionStyleFromTheVariableOrThePreference) {
    struct Case {
        std::optional<std::string> variable;
        std::optional<std::string> stored;
        GridFocus::Style style;
    };
    const Case cases[] = {
        {"enlarge", "dim", GridFocus::Style::enlarge}, {"ENLARGE", "enlarge", GridFocus::Style::dim},
        {"", "enlarge", GridFocus::Style::dim},         {std::nullopt, "enlarge", GridFocus::Style::enlarge},
        {std::nullopt, std::nullopt, GridFocus::Style::dim}, {"dim", "enlarge", GridFocus::Style::dim},
    };
    for (const auto& c : cases) {
        EnvMap env;
        if (c.variable) env["ORLEN_VERIFY_HOME_STYLE"] = *c.variable;
        HomeFixture f(HomeVerify::read(env), 940, 700, [&](Defaults& d) {
            if (c.stored) d.set(ChannelKeysSettings::homeSelectionStyle.key(), *c.stored);
        });
        EXPECT_EQ(f.home->selectionStyle(), c.style) << c.variable.value_or("(unset)");
        EXPECT_EQ(f.prefs->string(ChannelKeysSettings::homeSelectionStyle.key()), c.stored);  // never written
    }
}

TEST_F(ChannelsHomeTest, CapitalEnlargeDimsTheOtherTiles) {
    HomeFixture f(HomeVerify::read({{"ORLEN_VERIFY_HOME_STYLE", "ENLARGE"}}));
    auto v = f.visible();
    f.state->cursor = v[1].id;
    f.settle();
    EXPECT_TRUE(f.home->grid().popout().drawn(motionNow()).empty());
    double now = motionNow();
    EXPECT_DOUBLE_EQ(f.home->cell(v[1].id)->focusLook.scale(now), GridFocus::lift);
    EXPECT_DOUBLE_EQ(f.home->cell(v[0].id)->focusLook.opacity(now), GridFocus::dimmed);
    // In the picture the dimmed tile's ground is mostly the page's background.
    auto pixels = f.render("dim-style");
    auto frame = f.frameInHome(v[0].id);
    auto p = pixels.at(static_cast<int>(frame.x + 8), static_cast<int>(frame.maxY() - 8));
    const RGB bg = Palette::light().background;
    const RGB brand(v[0].brandHex);
    double expected = GridFocus::dimmed * (brand.r * 0.7) + (1 - GridFocus::dimmed) * bg.r;
    EXPECT_NEAR(p.r / 255.0, expected, 0.09) << "tile " << v[0].id;
}

TEST_F(ChannelsHomeTest, EnlargeAnchorsForFourColumnsAndTenTiles) {
    HomeFixture f(HomeVerify::read({{"ORLEN_VERIFY_HOME_STYLE", "enlarge"}}), 1300);
    f.keep(10);
    ASSERT_EQ(f.state->gridColumns, 4);
    auto v = f.visible();
    ASSERT_EQ(v.size(), 10u);
    struct Case {
        int index;
        GridFocus::Anchor anchor;
    };
    const Case cases[] = {{0, {0, 0}}, {3, {1, 0}}, {5, {0.5, 0.5}}, {8, {0, 1}}, {9, {0.5, 1}}};
    for (const auto& c : cases) {
        f.state->cursor = v[static_cast<size_t>(c.index)].id;
        f.settle();
        auto drawn = f.home->grid().popout().drawn(motionNow());
        ASSERT_EQ(drawn.size(), 1u) << c.index;
        EXPECT_EQ(drawn[0].id, v[static_cast<size_t>(c.index)].id);
        EXPECT_EQ(drawn[0].anchor, c.anchor) << "tile " << c.index;
        EXPECT_DOUBLE_EQ(drawn[0].scale, GridFocus::enlarge);
        EXPECT_TRUE(drawn[0].ring);  // the focus came from the cursor
        // The tiles themselves keep the plain look.
        for (auto* cell : f.home->grid().cells()) EXPECT_EQ(cell->focusLook.look(), GridFocus::plain);
    }
    // The last copy grew up and out of the bottom-middle tile: its pixels reach
    // above the tile but not below it.
    auto pixels = f.render("enlarge-tile-9");
    auto frame = f.frameInHome(v[9].id);
    const RGB brand(v[9].brandHex);
    auto above = pixels.at(static_cast<int>(frame.midX()), static_cast<int>(frame.y - 0.15 * frame.height));
    EXPECT_GT(std::abs(above.r - static_cast<int>(Palette::light().background.r * 255)) +
                  std::abs(above.g - static_cast<int>(Palette::light().background.g * 255)),
              30)
        << "the copy should cover the row above";
    // The pointer moves onto another tile: the copy follows it and loses its ring.
    f.home->pointerEntered(v[2].id);
    f.settle();
    auto drawn = f.home->grid().popout().drawn(motionNow());
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].id, v[2].id);
    EXPECT_FALSE(drawn[0].ring);
    EXPECT_EQ(drawn[0].anchor, (GridFocus::Anchor{0.5, 0}));
}

TEST_F(ChannelsHomeTest, ReduceMotionGivesNoScale) {
    for (const char* style : {"dim", "enlarge"}) {
        HomeFixture f(HomeVerify::read({{"ORLEN_VERIFY_HOME_STYLE", style}}));
        f.appearance.set({ColorScheme::light, false, true, 1.0});
        f.settle();
        auto v = f.visible();
        f.state->cursor = v[4].id;
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(f.window->gobj()), 1));  // part way: nothing grows even in passing
        for (int step = 0; step < 2; ++step) {
            double now = motionNow();
            for (auto* cell : f.home->grid().cells()) EXPECT_DOUBLE_EQ(cell->focusLook.scale(now), 1) << style;
            for (const auto& d : f.home->grid().popout().drawn(now)) EXPECT_DOUBLE_EQ(d.scale, 1) << style;
            f.settle();
        }
        double now = motionNow();
        if (std::string(style) == "dim") {
            EXPECT_DOUBLE_EQ(f.home->cell(v[0].id)->focusLook.opacity(now), GridFocus::dimmed);
        } else {
            auto drawn = f.home->grid().popout().drawn(now);
            ASSERT_EQ(drawn.size(), 1u);
            EXPECT_DOUBLE_EQ(drawn[0].opacity, 1);
            EXPECT_TRUE(drawn[0].ring);
        }
        // Motion allowed again: the lift or pop-out grows back.
        f.appearance.set({ColorScheme::light, false, false, 1.0});
        f.settle();
        now = motionNow();
        if (std::string(style) == "dim")
            EXPECT_DOUBLE_EQ(f.home->cell(v[4].id)->focusLook.scale(now), GridFocus::lift);
        else
            EXPECT_DOUBLE_EQ(f.home->grid().popout().drawn(now).at(0).scale, GridFocus::enlarge);
    }
}

TEST_F(ChannelsHomeTest, ThePopoutCopyTakesNoPointer) {
    HomeFixture f(HomeVerify::read({{"ORLEN_VERIFY_HOME_STYLE", "enlarge"}}), 1300);
    auto v = f.visible();
    f.state->cursor = v[1].id;  // first row, inner column: grows sideways over both neighbours
    f.settle();
    auto copy = f.frameInHome(v[1].id), right = f.frameInHome(v[2].id);
    ASSERT_EQ(f.home->grid().popout().drawn(motionNow()).size(), 1u);
    // The copy reaches 0.19 of a tile past each side: over the neighbour's left edge.
    double x = right.x + 10, y = right.midY();
    ASSERT_LT(x, copy.maxX() + 0.19 * copy.width);
    Gtk::Widget* hit = f.home->pick(x, y, Gtk::PickFlags::DEFAULT);
    ASSERT_TRUE(hit);
    Gtk::Widget* cell = f.home->cell(v[2].id);
    bool inside = false;
    for (Gtk::Widget* w = hit; w; w = w->get_parent()) inside = inside || w == cell;
    EXPECT_TRUE(inside) << "picked " << G_OBJECT_TYPE_NAME(hit->gobj());
    // The copy's ring runs round its grown edge: on both sides, 1.38 times as far apart.
    auto pixels = f.render("enlarge-over-neighbour");
    const RGB ringColor = Palette::light().signedIn;
    const double half = copy.width * GridFocus::enlarge / 2;
    const int ringY = static_cast<int>(copy.y + 0.6 * copy.height);
    EXPECT_TRUE(test::near(pixels.at(static_cast<int>(copy.midX() - half + 2), ringY), ringColor, 12));
    EXPECT_TRUE(test::near(pixels.at(static_cast<int>(copy.midX() + half - 2), ringY), ringColor, 12));
}

TEST_F(ChannelsHomeTest, CursorScrollsIntoViewAndClearingDoesNot) {
    HomeFixture f({}, 940, 420);
    auto v = f.visible();
    auto adj = f.home->get_vadjustment();
    EXPECT_EQ(adj->get_value(), 0);
    const std::string last = v.back().id;
    f.state->cursor = last;
    f.settle();
    // Eased, not jumped: half way through its time the scroll is part of the way there.
    const AnimatedValue& scroll = f.home->scrollMotion();
    double midway = scroll.value(scroll.started() + ChannelsHome::scrollDuration / 2);
    double goal = std::min(adj->get_upper() - adj->get_page_size(),
                           f.frameInHome(last).midY() + adj->get_value() - adj->get_page_size() / 2);
    EXPECT_GT(adj->get_value(), 100);
    EXPECT_NEAR(adj->get_value(), goal, 1.5);
    EXPECT_GT(midway, 0);
    EXPECT_LT(midway, adj->get_value());
    f.render("scrolled-to-last");
    f.state->cursor = std::nullopt;
    f.settle();
    EXPECT_NEAR(adj->get_value(), goal, 1.5);
    // Back to the first tile: it comes to the middle as far as the page allows.
    f.state->cursor = v[0].id;
    f.settle();
    double top = std::max(0.0, f.frameInHome(v[0].id).midY() + adj->get_value() - adj->get_page_size() / 2);
    EXPECT_NEAR(adj->get_value(), top, 1.5);
    EXPECT_LT(adj->get_value(), 50);
}

TEST_F(ChannelsHomeTest, ScrollHookAimsAtItsTileAtBothTimes) {
    HomeFixture probe({}, 940, 420);
    const std::string target = probe.visible().back().id;
    // A page whose hook names no channel comes on screen first, so both its
    // hooks have run by the time the other page's second one has.
    HomeFixture miss(HomeVerify::read({{"ORLEN_VERIFY_SCROLLTO", "no-such-channel"}}), 940, 420);
    // Only the hooks scroll these pages: every value but the top is one of them.
    double atMap = -1;
    std::vector<double> hooks;
    HomeFixture f(HomeVerify::read({{"ORLEN_VERIFY_SCROLLTO", target}}), 940, 420, {}, [&](ChannelsHome& home) {
        // After the page's own map handler, which starts the hooks' times.
        home.signal_map().connect([&home, &atMap] { atMap = home.get_vadjustment()->get_value(); });
        auto adj = home.get_vadjustment();
        adj->signal_value_changed().connect([&hooks, adj] {
            if (adj->get_value() == 0) return;
            hooks.push_back(adj->get_value());
            // The user scrolls back to the top before the second time.
            if (hooks.size() == 1) adj->set_value(0);
        });
    });
    auto adj = f.home->get_vadjustment();
    EXPECT_EQ(atMap, 0);  // nothing before the first time
    ASSERT_TRUE(MainQueue::runUntil([&] { return hooks.size() >= 2; }, test::waitCeiling)) << hooks.size();
    EXPECT_GT(hooks[0], 100);
    EXPECT_NEAR(hooks[1], hooks[0], 1);
    EXPECT_NEAR(adj->get_value(), hooks[0], 1);
    // The tile sits at the middle of the page, as far as the page allows.
    double goal = std::min(adj->get_upper() - adj->get_page_size(),
                           f.frameInHome(target).midY() + adj->get_value() - adj->get_page_size() / 2);
    EXPECT_NEAR(hooks[0], goal, 1.5);
    EXPECT_EQ(miss.home->get_vadjustment()->get_value(), 0);
}

TEST_F(ChannelsHomeTest, ReorderSlidesTilesToTheirNewPlaces) {
    HomeFixture f;
    auto v = f.visible();
    auto before = *f.home->grid().frameOf(v[2].id);
    f.presence->move(v[2].id, v[0].id);  // the third tile goes first
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(f.window->gobj())));  // the frames that lay the new order out
    auto* moved = f.home->cell(v[2].id);
    double now = moved->slideX.started() + 0.08;  // a moment into the slide
    auto after = *f.home->grid().frameOf(v[2].id);
    EXPECT_EQ(after.x, 0);
    EXPECT_TRUE(moved->slideX.moving(now));
    double shown = after.x + moved->slideX.value(now);
    EXPECT_GT(shown, after.x);
    EXPECT_LT(shown, before.x + 1);
    f.settle();
    EXPECT_EQ(moved->slideX.value(motionNow()), 0);
}

TEST_F(ChannelsHomeTest, TilesOffScreenAreDrawnAheadSoTheyComeInWithoutDrawing) {
    ChannelTile::forgetPictures();  // nothing from earlier tests counts
    HomeFixture f;                  // it settles: the main loop has nothing left to run
    const size_t count = f.visible().size();
    auto* adj = f.home->get_vadjustment().get();
    auto below = [&] {  // tiles wholly below the page as it is scrolled now
        size_t n = 0;
        for (const auto& c : f.visible())
            if (f.frameInHome(c.id).y > f.home->get_height()) ++n;
        return n;
    };
    // At first and after a change of width, which gives every tile a new size.
    for (int width : {940, 1300}) {
        SCOPED_TRACE(width);
        adj->set_value(0);
        f.settle();
        f.setGridWidth(width);
        f.settle();
        ASSERT_GT(below(), 3u) << count << " tiles";
        for (auto* cell : f.home->grid().cells()) EXPECT_FALSE(cell->tile().needsPreparing()) << cell->id();
        const size_t kept = ChannelTile::keptPictureCount();
        // Scrolled to the end, the tiles that come in are placed, not drawn.
        adj->set_value(adj->get_upper() - adj->get_page_size());
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(f.window->gobj())));
        EXPECT_EQ(below(), 0u);
        EXPECT_EQ(ChannelTile::keptPictureCount(), kept);
        f.render("prepared-tiles-scrolled-in-" + std::to_string(width));
    }
}

TEST_F(ChannelsHomeTest, KeptPicturesGoOnTheHomesTimelineOnceItsTilesAreCovered) {
    ChannelTile::forgetPictures();  // nothing from earlier tests counts
    HomeFixture f;
    test::expectUnseenKeepOn(*f.timeline, *f.host, [&] { f.settle(); });
}

TEST_F(ChannelsHomeTest, TilesShowSignInAndOpenTheirChannel) {
    HomeFixture f({}, 940, 700, [](Defaults& d) {
        d.set("orlen.channel.signedin.override", nlohmann::json{{"netflix", true}});
    });
    auto v = f.visible();
    auto it = std::find_if(v.begin(), v.end(), [](const Channel& c) { return c.id == "netflix"; });
    ASSERT_NE(it, v.end());
    HomeTileCell* cell = f.home->cell("netflix");
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->tile().signedIn());
    EXPECT_EQ(cell->get_name().raw(), "tile-netflix");
    EXPECT_EQ(cell->get_tooltip_text().raw(), it->note);
    // One element per tile: the cell, a button read as the channel; its drawing is not read again.
    const char* mismatch = gtk_test_accessible_check_property(GTK_ACCESSIBLE(cell->gobj()),
                                                              GTK_ACCESSIBLE_PROPERTY_LABEL, "Open Netflix, signed in");
    EXPECT_EQ(mismatch, nullptr) << (mismatch ? mismatch : "");
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(cell->gobj())), GTK_ACCESSIBLE_ROLE_BUTTON);
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(cell->tile().gobj())), GTK_ACCESSIBLE_ROLE_PRESENTATION);
    auto pixels = f.render("signed-in");
    // The seal: gold in the top-trailing corner, 10 in from both edges.
    auto frame = f.frameInHome("netflix");
    auto seal = pixels.at(static_cast<int>(frame.maxX() - 10 - 9), static_cast<int>(frame.y + 10 + 4));
    EXPECT_TRUE(test::near(seal, ChannelTile::sealColor, 40)) << seal.r << "," << seal.g << "," << seal.b;
    cell->activate();
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.state->active.get().has_value(); }, test::waitCeiling));
    ASSERT_TRUE(f.state->active.get());
    EXPECT_EQ(f.state->active.get()->id, "netflix");
}

}  // namespace
