// Reordering the home grid by drag: a real drag through XTEST on this
// program's own display, one let go where no tile takes it, and the drop rules
// (where a drop lands, a drop on itself, a hub over its parent) with the
// marks they draw.
#include <gtest/gtest.h>
#include <malloc.h>

#include "Home/ChannelTile.hpp"
#include "Home/DropLine.hpp"
#include "HomeGridSupport.hpp"
#include "Platform/PointerSink.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"

// X11 after the toolkit's C++ headers: its macros clash with theirs.
#include "HomeGridX11.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace orlen;
using orlen::test::HomeFixture;

namespace {

std::vector<std::string> ids(const std::vector<Channel>& channels, size_t count = 100) {
    std::vector<std::string> out;
    for (size_t i = 0; i < channels.size() && i < count; ++i) out.push_back(channels[i].id);
    return out;
}

class GridDrag : public ::testing::Test {
protected:
    // Home without the hubs folded under their parents: every tile moves on its own.
    static std::vector<Channel> plain(HomeFixture& f) {
        for (const auto& c : f.visible())
            if (c.parentID) f.presence->hide(c.id);
        f.settle();
        return f.visible();
    }

    static void SetUpTestSuite() {
        test::initToolkit();
        HomeFixture::pointerReaches = true;
    }
    static void TearDownTestSuite() { HomeFixture::pointerReaches = false; }

    static Display* xdisplay(HomeFixture& f) { return test::xdisplay(f); }
    static PointerSink::Point onRoot(HomeFixture& f, double x, double y) { return test::onRoot(f, x, y); }
    static void focus(HomeFixture& f) {
        EXPECT_TRUE(MainQueue::runUntil([&] { return f.window->is_active(); }, test::waitCeiling));
    }
    // Presses the left button on tile `from` and moves, in small steps, to the middle of tile `to`.
    static void dragOver(HomeFixture& f, PointerSink& sink, const std::string& from, const std::string& to) {
        auto a = f.frameInHome(from), b = f.frameInHome(to);
        auto start = onRoot(f, a.midX(), a.midY()), end = onRoot(f, b.midX(), b.midY());
        GtkWidget* w = GTK_WIDGET(f.window->gobj());
        ASSERT_TRUE(sink.moveTo(start));
        EXPECT_TRUE(test::waitInputDelivered(w));
        ASSERT_TRUE(sink.button(PointerSink::Button::left, true));
        EXPECT_TRUE(test::waitInputDelivered(w));
        const int steps = 24;
        for (int i = 1; i <= steps; ++i) {
            sink.moveTo({start.x + (end.x - start.x) * i / steps, start.y + (end.y - start.y) * i / steps});
            EXPECT_TRUE(test::waitInputDelivered(w));
        }
    }
};

TEST_F(GridDrag, ARealDragOfTheThirdTileOntoTheFirstPutsItFirstAndIsSaved) {
    HomeFixture f;
    ASSERT_TRUE(xdisplay(f)) << "XTEST needs an X11 display";
    focus(f);
    auto sink = PointerSink::xtest(test::WmDisplay::shared().name());
    ASSERT_TRUE(sink);
    auto v = plain(f);
    dragOver(f, *sink, v[2].id, v[0].id);
    // Mid-drag: the dragged tile is faded, the tile under the pointer shows the line before it.
    ASSERT_TRUE(MainQueue::runUntil([&] { return f.home->dropOver() == v[0].id; }, test::waitCeiling));
    EXPECT_EQ(f.home->dragging(), v[2].id);
    EXPECT_NEAR(f.home->cell(v[2].id)->get_opacity(), HomeTileCell::draggedOpacity, 0.01);
    EXPECT_EQ(f.home->cell(v[0].id)->dropMark(), MoveDrop::Mark::line);
    f.render("drag-over-first");
    sink->button(PointerSink::Button::left, false);
    ASSERT_TRUE(MainQueue::runUntil([&] { return !f.home->dragging(); }, test::waitCeiling));
    EXPECT_FALSE(f.home->dropOver());
    f.settle();
    EXPECT_EQ(ids(f.visible(), 3), (std::vector<std::string>{v[2].id, v[0].id, v[1].id}));
    // Back to the focus look (the pointer rests on a tile, so the others are dimmed).
    EXPECT_FALSE(f.home->cell(v[2].id)->dragged());
    EXPECT_NEAR(f.home->cell(v[2].id)->get_opacity(), f.home->cell(v[2].id)->focusLook.look().opacity, 0.01);
    // A presence made afresh over the same preferences reads the new order.
    ChannelPresence again(*f.prefs, {}, ChannelPresence::LiveSetup{{}, std::make_shared<ManualClock>()});
    EXPECT_EQ(ids(again.visible(), 3), (std::vector<std::string>{v[2].id, v[0].id, v[1].id}));
}

TEST_F(GridDrag, ADragDroppedOutsideEveryTileRestoresTheTileAndTheFocusLook) {
    HomeFixture f;
    ASSERT_TRUE(xdisplay(f));
    focus(f);
    auto sink = PointerSink::xtest(test::WmDisplay::shared().name());
    ASSERT_TRUE(sink);
    auto v = plain(f);
    f.state->cursor = v[4].id;
    f.settle();
    dragOver(f, *sink, v[1].id, v[3].id);
    ASSERT_TRUE(MainQueue::runUntil([&] { return f.home->dropOver() == v[3].id; }, test::waitCeiling));
    EXPECT_EQ(f.home->cell(v[0].id)->focusLook.look(), GridFocus::plain);  // plain while dragging
    // Off the tile onto the page's title, where nothing takes a drop, and let go.
    double tx = 0, ty = 0;
    ASSERT_TRUE(f.home->title().translate_coordinates(*f.home, 4, 4, tx, ty));
    sink->moveTo(onRoot(f, tx, ty));
    EXPECT_TRUE(test::waitInputDelivered(GTK_WIDGET(f.window->gobj())));
    ASSERT_TRUE(MainQueue::runUntil([&] { return !f.home->dropOver(); }, test::waitCeiling));
    sink->button(PointerSink::Button::left, false);
    ASSERT_TRUE(MainQueue::runUntil([&] { return !f.home->dragging(); }, test::waitCeiling));
    // Back over a tile, the grid's look follows the pointer again.
    auto rest = f.frameInHome(v[4].id);
    sink->moveTo(onRoot(f, rest.midX(), rest.midY()));
    EXPECT_TRUE(test::waitInputDelivered(GTK_WIDGET(f.window->gobj())));
    f.settle();
    EXPECT_FALSE(f.home->dropOver());
    EXPECT_FALSE(f.home->cell(v[1].id)->dragged());
    EXPECT_NEAR(f.home->cell(v[1].id)->get_opacity(), f.home->cell(v[1].id)->focusLook.look().opacity, 0.01);
    EXPECT_EQ(f.home->cell(v[3].id)->dropMark(), MoveDrop::Mark::none);
    // The focus look is back: the pointer's tile is lifted, the others dimmed.
    EXPECT_EQ(f.home->hovered(), v[4].id);
    const auto hovered = f.home->hovered().value_or(v[4].id);
    for (const auto& c : ids(v, 6))
        EXPECT_EQ(f.home->cell(c)->focusLook.look().raised, c == hovered) << c;
    EXPECT_EQ(ids(f.visible(), 6), ids(v, 6));  // nothing moved
}

TEST_F(GridDrag, DropsLandBeforeTheirTargetAndADropOnItselfMovesNothing) {
    HomeFixture f;
    auto v = plain(f);
    struct Case {
        size_t from, onto;
        std::vector<size_t> expected;  // the first four tiles after the drop
    } cases[] = {
        {0, 2, {1, 0, 2, 3}},  // the first onto the third lands second
        {2, 0, {2, 0, 1, 3}},  // the third onto the first lands first
        {1, 1, {0, 1, 2, 3}},  // onto itself: nothing
    };
    for (const auto& c : cases) {
        HomeFixture g;
        plain(g);
        int hovers = 0;
        auto drop = g.home->moveDrop(v[c.onto].id);
        auto hover = drop.onHover;
        drop.onHover = [&](const std::optional<std::string>& id) {
            ++hovers;
            hover(id);
        };
        g.home->setDragging(v[c.from].id);
        drop.entered();
        EXPECT_EQ(g.home->dropOver(), v[c.onto].id);
        EXPECT_TRUE(drop.perform(v[c.from].id));
        EXPECT_FALSE(g.home->dropOver());  // the mark goes before the move
        std::vector<std::string> want;
        for (size_t i : c.expected) want.push_back(v[i].id);
        EXPECT_EQ(ids(g.visible(), 4), want) << c.from << " onto " << c.onto;
        EXPECT_EQ(hovers, 2);
    }
    // A drop that offers no text is refused.
    EXPECT_FALSE(f.home->moveDrop(v[0].id).perform(std::nullopt));
}

// The tiles a drop moves slide to their places in frames that only draw: the
// tiles stay allocated at their new places and the slide is added where they
// are drawn. A layout every frame would also have the X11 window ask the
// display server for its monitor and work area again, every frame.
TEST_F(GridDrag, TheSlideAfterADropDrawsWithoutLayingOutEveryFrame) {
    HomeFixture f;
    auto v = plain(f);
    f.settle();
    struct Count {
        int layouts = 0, paints = 0;
    } count;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(f.window->gobj()));
    auto onLayout = g_signal_connect_swapped(clock, "layout", G_CALLBACK(+[](Count* c) { ++c->layouts; }), &count);
    auto onPaint = g_signal_connect_swapped(clock, "paint", G_CALLBACK(+[](Count* c) { ++c->paints; }), &count);
    // The third onto the first: the first three tiles slide.
    ASSERT_TRUE(f.home->moveDrop(v[0].id).perform(v[2].id));
    auto* moved = f.home->cell(v[0].id);
    ASSERT_TRUE(moved);
    // The slide starts with the layout of the new order.
    ASSERT_TRUE(MainQueue::runUntil([&] { return moved->slideX.moving(motionNow()); }, test::waitCeiling));
    ASSERT_TRUE(MainQueue::runUntil([&] { return !f.home->moving(); }, test::waitCeiling));
    g_signal_handler_disconnect(clock, onLayout);
    g_signal_handler_disconnect(clock, onPaint);
    EXPECT_GE(count.paints, 3) << "the slide was drawn in too few frames to tell";
    // The drop's own new order is laid out once (a second time if a frame
    // came between the move and its layout); the slide's frames are not.
    EXPECT_LE(count.layouts, 2) << count.paints << " frames drawn";
    // Settled where the grid places it.
    auto frame = f.home->grid().frameOf(v[0].id);
    ASSERT_TRUE(frame);
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(moved->gobj()), GTK_WIDGET(f.home->grid().gobj()), &bounds));
    EXPECT_NEAR(bounds.origin.x, frame->x, 1);
    EXPECT_NEAR(bounds.origin.y, frame->y, 1);
}

TEST_F(GridDrag, AHubOverItsParentShowsTheRingAndNestsAfterIt) {
    HomeFixture f;
    f.keep(4);
    auto v = f.visible();
    // Hulu, shown by hand, sits nested after Disney+; dragged first it leaves the nest.
    f.presence->show("disneyplus");
    f.presence->show("hulu");
    f.settle();
    f.home->moveDrop(v[0].id).perform(std::string("hulu"));
    f.settle();
    ASSERT_EQ(f.visible().front().id, "hulu");
    EXPECT_FALSE(f.presence->nested->count("hulu"));

    f.home->setDragging(std::string("hulu"));
    auto parent = f.home->moveDrop("disneyplus");
    parent.entered();
    f.settle();
    EXPECT_EQ(f.home->cell("disneyplus")->dropMark(), MoveDrop::Mark::ring);
    auto pixels = f.render("hub-over-parent");
    const RGB ring = Palette::light().signedIn;
    auto frame = f.frameInHome("disneyplus");
    EXPECT_TRUE(test::near(pixels.at(static_cast<int>(frame.x) + 1, static_cast<int>(frame.midY())), ring, 12));
    EXPECT_TRUE(test::near(pixels.at(static_cast<int>(frame.midX()), static_cast<int>(frame.y) + 1), ring, 12));
    // The line is not drawn for the ring's tile.
    EXPECT_FALSE(test::near(pixels.at(static_cast<int>(frame.x - 10), static_cast<int>(frame.midY())), ring, 12));

    // Over any other tile: the 2-point line 11 points before it, 6 in from its top and bottom.
    parent.exited();
    std::string other;
    for (const auto& c : f.visible())
        if (c.id != "hulu" && c.id != "disneyplus") other = c.id;
    ASSERT_FALSE(other.empty());
    f.home->moveDrop(other).entered();
    f.settle();
    EXPECT_EQ(f.home->cell(other)->dropMark(), MoveDrop::Mark::line);
    pixels = f.render("hub-over-other");
    auto at = f.frameInHome(other);
    auto line = DropLine::beforeTile(at);
    EXPECT_TRUE(test::near(pixels.at(static_cast<int>(line.x) + 1, static_cast<int>(at.midY())), ring, 12));
    EXPECT_FALSE(test::near(pixels.at(static_cast<int>(line.x) + 1, static_cast<int>(at.y) + 2), ring, 12));
    EXPECT_EQ(f.home->cell("disneyplus")->dropMark(), MoveDrop::Mark::none);
    f.home->moveDrop(other).exited();

    // Dropped on its parent it is nested again, right after it.
    parent.entered();
    EXPECT_TRUE(parent.perform(std::string("hulu")));
    f.settle();
    EXPECT_TRUE(f.presence->nested->count("hulu"));
    auto order = ids(f.visible());
    auto p = std::find(order.begin(), order.end(), "disneyplus");
    ASSERT_NE(p, order.end());
    ASSERT_NE(p + 1, order.end());
    EXPECT_EQ(*(p + 1), "hulu");
    EXPECT_FALSE(f.home->dragging());
}

}  // namespace

namespace {

// The Menu key typed on the display opens the menu of the cursor's tile.
TEST_F(GridDrag, TheMenuKeyOpensTheCursorsTileMenu) {
    HomeFixture f;
    ASSERT_TRUE(xdisplay(f));
    focus(f);
    auto v = f.visible();
    f.state->cursor = v[1].id;
    test::press(f, XK_Menu);
    ASSERT_TRUE(MainQueue::runUntil([&] { return f.home->menu() && f.home->menu()->get_mapped(); }, test::waitCeiling));
}

// The tiles' kept pictures (card and shadow, made once, shown for as long as
// home shows) hold their pixels apart from the allocator's heap. Made in the
// allocator, a screen of them taken between frames fills the room the last
// large frame's image freed, and the first drop after the grid appears then
// faults in a fresh image for its frame, page by page.
TEST(TilePictureMemory, KeptPicturesHoldTheirPixelsOutsideTheAllocator) {
    test::initToolkit();
    auto tile = [](int i) {
        Channel c;
        c.id = "kept-" + std::to_string(i);
        c.name = "Kept " + std::to_string(i);
        c.brandHex = static_cast<std::uint32_t>(0x204060 + 0x0B1713 * i) & 0xFFFFFF;
        auto snapshot = Gtk::Snapshot::create();
        ChannelTile::paint(*snapshot, c, {}, {true, 0, 1}, {0, 0, 300, 180});
        if (GskRenderNode* node = gtk_snapshot_to_node(snapshot->gobj())) gsk_render_node_unref(node);
    };
    auto held = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;  // in use in the heap and in the allocator's own mappings
    };
    tile(-1);  // fonts and the shared shadow picture, made once for every tile
    constexpr int count = 32;
    const std::size_t before = held();
    for (int i = 0; i < count; ++i) tile(i);
    const std::size_t after = held();
    const std::size_t pixels = std::size_t{count} * 300 * 180 * 4;
    EXPECT_LT(after > before ? after - before : 0, pixels / 4)
        << "the allocator holds " << (after - before) << " more bytes for " << pixels << " bytes of kept pixels";
}

}  // namespace
