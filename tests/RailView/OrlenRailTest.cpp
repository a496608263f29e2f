// The wide sidebar in a real window on this program's own display: section
// drags (one through XTEST), collapsing, which blocks are drawn and what their
// headers count, the search field, the library rows, the highlight's pixels,
// the channel rows in each nesting style and the close button's tooltip.
#include <algorithm>

#include <gtest/gtest.h>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/SignInOverrides.hpp"
#include "Platform/PointerSink.hpp"
#include "RailFixture.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"

// X11 after the toolkit's C++ headers: its macros clash with theirs.
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

ORLEN_TEST_FILE_DRAWS();

using namespace orlen;
using orlen::test::RailFixture;

namespace {

bool near(const qx::QXPixels::Pixel& p, const RGB& c, int tolerance = 8) {
    return std::abs(p.r - static_cast<int>(std::lround(c.r * 255))) <= tolerance &&
           std::abs(p.g - static_cast<int>(std::lround(c.g * 255))) <= tolerance &&
           std::abs(p.b - static_cast<int>(std::lround(c.b * 255))) <= tolerance;
}

// A header's point on the root window.
PointerSink::Point onRoot(RailFixture& f, Gtk::Widget& w) {
    double x = 0, y = 0;
    w.translate_coordinates(*f.window, w.get_width() / 2.0, w.get_height() / 2.0, x, y);
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(f.window->gobj()));
    Display* x11 = gdk_x11_display_get_xdisplay(display);
    Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(f.window->gobj())));
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(x11, xid, DefaultRootWindow(x11), static_cast<int>(x), static_cast<int>(y), &rx, &ry, &child);
    return {rx, ry};
}

TEST(OrlenRail, HeadersReorderTheSectionsByDragAndIgnoreAChannelRow) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    RailFixture f;
    f.watch(2);  // the Recently watched header is drawn
    f.settle();
    ASSERT_TRUE(f.rail->header("tv") && f.rail->header("recent"));

    // A real drag of the TV header onto the Recently watched header.
    auto sink = PointerSink::xtest(test::WmDisplay::shared().name());
    ASSERT_TRUE(sink);
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.window->is_active(); }, test::waitCeiling));
    GtkWidget* w = GTK_WIDGET(f.window->gobj());
    auto from = onRoot(f, *f.rail->header("tv")), to = onRoot(f, *f.rail->header("recent"));
    ASSERT_TRUE(sink->moveTo(from));
    EXPECT_TRUE(test::waitInputDelivered(w));
    ASSERT_TRUE(sink->button(PointerSink::Button::left, true));
    EXPECT_TRUE(test::waitInputDelivered(w));
    for (int i = 1; i <= 24; ++i) {
        sink->moveTo({from.x + (to.x - from.x) * i / 24, from.y + (to.y - from.y) * i / 24});
        EXPECT_TRUE(test::waitInputDelivered(w));
    }
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.rail->sectionDropOver() == "recent"; }, test::waitCeiling));
    EXPECT_EQ(f.rail->header("recent")->mark(), RailRowFrame::Mark::line);
    // The drop outline is the header's, not the rest of the sidebar's.
    auto dropActive = [](Gtk::Widget& w) { return (w.get_state_flags() & Gtk::StateFlags::DROP_ACTIVE) != Gtk::StateFlags{}; };
    EXPECT_TRUE(dropActive(*f.rail->header("recent")));
    EXPECT_FALSE(dropActive(*f.rail->header("tv")));
    f.picture("header-drag-over-recent");
    ASSERT_TRUE(sink->button(PointerSink::Button::left, false));
    EXPECT_TRUE(test::waitInputDelivered(w));
    const std::vector<std::string> afterTV = {"music", "recent", "tv", "comingsoon", "library", "cloud"};
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.rail->sectionOrder() == afterTV; }, test::waitCeiling));
    f.settle();
    EXPECT_EQ(f.stored("orlen.rail.sectionOrder"), afterTV);
    EXPECT_FALSE(f.rail->sectionDropOver());
    EXPECT_EQ(f.rail->blocks(), afterTV);

    // Cloud dropped on Music goes first.
    f.rail->headerDrop("section:cloud", "music");
    f.settle();
    const std::vector<std::string> afterCloud = {"cloud", "music", "recent", "tv", "comingsoon", "library"};
    EXPECT_EQ(f.rail->sectionOrder(), afterCloud);
    EXPECT_EQ(f.stored("orlen.rail.sectionOrder"), afterCloud);

    // A channel row over a header shows the line there; its drop changes nothing.
    f.rail->headerHover(std::string("section:tv"));
    EXPECT_EQ(f.rail->header("tv")->mark(), RailRowFrame::Mark::line);
    f.rail->headerDrop("netflix", "tv");
    f.settle();
    EXPECT_EQ(f.rail->sectionOrder(), afterCloud);
    EXPECT_EQ(f.rail->header("tv")->mark(), RailRowFrame::Mark::none);
}

TEST(OrlenRail, AChannelRowDraggedOntoAnotherMovesBeforeItAndLeavesNoMark) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    RailFixture f;
    f.settle();
    std::vector<std::string> ids;  // the channel rows, top to bottom
    for (auto& key : f.rail->rowKeys())
        if (key.starts_with("ch:")) ids.push_back(key.substr(3));
    ASSERT_GE(ids.size(), 4u);
    const std::string target = ids[1], dragged = ids[3];

    auto sink = PointerSink::xtest(test::WmDisplay::shared().name());
    ASSERT_TRUE(sink);
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.window->is_active(); }, test::waitCeiling));
    GtkWidget* w = GTK_WIDGET(f.window->gobj());
    auto from = onRoot(f, *f.rail->row("ch:" + dragged)), to = onRoot(f, *f.rail->row("ch:" + target));
    ASSERT_TRUE(sink->moveTo(from));
    EXPECT_TRUE(test::waitInputDelivered(w));
    ASSERT_TRUE(sink->button(PointerSink::Button::left, true));
    EXPECT_TRUE(test::waitInputDelivered(w));
    for (int i = 1; i <= 16; ++i) {
        sink->moveTo({from.x + (to.x - from.x) * i / 16, from.y + (to.y - from.y) * i / 16});
        EXPECT_TRUE(test::waitInputDelivered(w));
    }
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.rail->dropOver() == target; }, test::waitCeiling));
    EXPECT_EQ(f.rail->draggingID(), dragged);
    EXPECT_EQ(f.rail->row("ch:" + target)->mark(), RailRowFrame::Mark::line);
    ASSERT_TRUE(sink->button(PointerSink::Button::left, false));
    EXPECT_TRUE(test::waitInputDelivered(w));
    auto position = [&](const std::string& id) {
        const auto now = f.presence->visible();
        return std::find_if(now.begin(), now.end(), [&](const Channel& c) { return c.id == id; }) - now.begin();
    };
    EXPECT_TRUE(MainQueue::runUntil([&] { return position(dragged) == position(target) - 1; }, test::waitCeiling));
    EXPECT_TRUE(MainQueue::runUntil([&] { return !f.rail->draggingID() && !f.rail->dropOver(); }, test::waitCeiling));
    f.settle();
    for (auto& key : f.rail->rowKeys()) EXPECT_EQ(f.rail->row(key)->mark(), RailRowFrame::Mark::none) << key;
}

TEST(OrlenRail, CollapsingStoresTitlesSortedAndHidesTheRowsUnderneath) {
    RailFixture f;
    ASSERT_TRUE(f.rail->row("row:Add a service"));
    f.rail->toggleSection("TV Channels");
    f.rail->toggleSection("Cloud");
    f.settle();
    EXPECT_EQ(f.stored("orlen.rail.collapsed"), (std::vector<std::string>{"Cloud", "TV Channels"}));
    EXPECT_FALSE(f.rail->row("row:Add a service"));
    EXPECT_FALSE(f.rail->row("row:Connect a service"));
    for (auto& key : f.rail->rowKeys())
        EXPECT_FALSE(key.starts_with("ch:") && !f.presence->visible().empty() &&
                     ChannelCatalog::channel(key.substr(3), *f.prefs)->category != "music")
            << key << " is drawn under a collapsed TV section";
    EXPECT_EQ(std::string(f.rail->header("cloud")->get_tooltip_text()), "Show cloud (0 underneath)");
    // The TV header is a handle with a menu: Expand, then its own entry.
    EXPECT_EQ(f.rail->menuLabels("section:tv"), (std::vector<std::string>{"Expand", "Show as tiles"}));

    // A new sidebar starts from the stored set.
    f.rail->toggleSection("Cloud");
    f.settle();
    EXPECT_EQ(f.stored("orlen.rail.collapsed"), std::vector<std::string>{"TV Channels"});
    EXPECT_TRUE(f.rail->row("row:Connect a service"));
}

TEST(OrlenRail, BlocksAppearOnlyWithSomethingToListAndHeadersCountEverything) {
    RailFixture f;
    // No music channel and no history: neither block is drawn at all.
    for (auto& c : f.presence->visible())
        if (c.category == "music") f.presence->hide(c.id);
    f.settle();
    auto blocks = f.rail->blocks();
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), "music"), 0);
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), "recent"), 0);
    EXPECT_FALSE(f.rail->header("music"));

    // Eight watches under a cap of five: five rows, the header counts eight.
    f.watch(8);
    f.settle();
    int recentRows = 0;
    for (auto& key : f.rail->rowKeys()) recentRows += key.starts_with("recent:");
    EXPECT_EQ(recentRows, 5);
    f.rail->toggleSection("Recently watched");
    f.rail->toggleSection("Library");
    f.settle();
    EXPECT_EQ(std::string(f.rail->header("recent")->get_tooltip_text()), "Show recently watched (8 underneath)");
    // With no peers the Library counts its Everyone, Music and Video rows.
    EXPECT_EQ(std::string(f.rail->header("library")->get_tooltip_text()), "Show library (3 underneath)");

    // The header's Clear empties the history and the block goes.
    EXPECT_TRUE(f.rail->choose("section:recent", "Clear Recently watched"));
    f.settle();
    EXPECT_FALSE(f.rail->header("recent"));
}

TEST(OrlenRail, SearchLeavesTheChannelsAndLibraryRowsLightByMode) {
    RailFixture f;
    f.channels->open(f.presence->visible().front());
    f.settle();
    ASSERT_TRUE(f.channels->showingChannels.get());
    f.rail->searchField().set_text("a");
    EXPECT_EQ(f.shell.search.get(), "a");
    EXPECT_FALSE(f.channels->showingChannels.get());
    f.rail->searchField().set_text("");
    EXPECT_EQ(f.shell.search.get(), "");
    EXPECT_FALSE(f.channels->showingChannels.get());

    // Mode music, no peer chosen: Everyone and Music are both lit.
    f.shell.mode = LibraryViewModel::Mode::music;
    f.settle();
    EXPECT_TRUE(f.rail->row("row:Everyone")->tinted());
    EXPECT_TRUE(f.rail->row("row:Music")->tinted());
    EXPECT_FALSE(f.rail->row("row:Video")->tinted());
    // Music again sets all; Video from the channels surface leaves it.
    EXPECT_TRUE(f.rail->activate("row:Music"));
    EXPECT_EQ(f.shell.mode.get(), LibraryViewModel::Mode::all);
    f.channels->showingChannels = true;
    EXPECT_TRUE(f.rail->activate("row:Video"));
    EXPECT_FALSE(f.channels->showingChannels.get());
    EXPECT_EQ(f.shell.mode.get(), LibraryViewModel::Mode::video);

    // Home from the library makes the channels current, then goes home.
    EXPECT_TRUE(f.rail->activate("row:Home"));
    EXPECT_TRUE(f.channels->showingChannels.get());
    EXPECT_FALSE(f.channels->active.get());

    // Connect a service asks Settings for its Folders section.
    EXPECT_TRUE(f.rail->activate("row:Connect a service"));
    EXPECT_EQ(f.settingsRequest.takeRequestedTab(), "folders");
    EXPECT_EQ(f.settings, 1);
    EXPECT_TRUE(f.rail->activate("row:Add a folder"));
    EXPECT_EQ(f.folders, 1);
    EXPECT_TRUE(f.rail->activate("row:Add a service"));
    EXPECT_EQ(f.pickers, 1);
}

TEST(OrlenRail, WithoutAFolderPickerThereIsNoAddAFolderRow) {
    RailFixture f(RailFixture::Options{.addFolder = false});
    EXPECT_TRUE(f.rail->row("row:Video"));
    EXPECT_FALSE(f.rail->row("row:Add a folder"));
}

// Tab's focus on a row is drawn, as the remote's is, by the row's ring; a
// focus the keyboard did not show (a click's) draws none.
TEST(OrlenRail, TheKeyboardsFocusOnARowShowsItsRing) {
    if (auto sink = PointerSink::xtest(test::WmDisplay::shared().name())) sink->moveTo({1919, 1079});
    RailFixture f;
    ASSERT_TRUE(MainQueue::runUntil([&] { return f.window->is_active(); }, test::waitCeiling))
        << "the window never took the keyboard";
    const auto& pal = Palette::light();
    auto* row = f.rail->row("row:Coming soon");
    ASSERT_TRUE(row);
    auto ringEdge = f.at("row:Coming soon", 0, 0.5);
    f.window->set_focus_visible(false);
    ASSERT_TRUE(row->grab_focus());
    f.settle();
    EXPECT_FALSE(near(f.picture("focus-unshown").at(ringEdge.first + 1, ringEdge.second), pal.signedIn, 40));
    f.window->set_focus_visible(true);
    f.settle();
    EXPECT_TRUE(near(f.picture("focus-shown").at(ringEdge.first + 1, ringEdge.second), pal.signedIn, 20))
        << "Tab's focus on the row is not drawn";
    f.window->set_focus_visible(false);
}

TEST(OrlenRail, AHoveredRowsFillBeatsTheRemotesRingWhichReturnsOnLeave) {
    // The display's pointer rests far from the window: no row is hovered but by the test.
    if (auto sink = PointerSink::xtest(test::WmDisplay::shared().name())) sink->moveTo({1919, 1079});
    RailFixture f;
    ASSERT_FALSE(f.rail->hoveredRow());
    const auto& pal = Palette::light();
    f.focus.key = std::string("row:Coming soon");
    f.settle();
    // The walk's row: its ring along the left edge, its fill inside.
    auto ringEdge = f.at("row:Coming soon", 0, 0.5);
    auto homeInside = f.at("row:Home", 0.5, 0.1);
    auto pixels = f.picture("ring-on-coming-soon");
    EXPECT_TRUE(near(pixels.at(ringEdge.first + 1, ringEdge.second), pal.signedIn, 20));
    const auto plainHome = pixels.at(homeInside.first, homeInside.second);

    // The pointer rests on Home: Home is filled, Coming soon shows nothing. The first frame
    // after the move already paints a step of the fill, not the old look once more.
    struct FirstFrame {
        RailRowFrame* row;
        double fill = -1;
    } first{f.rail->row("row:Home")};
    ASSERT_TRUE(first.row);
    f.rail->hoverRow("row:Home", true);
    // What the first frame painted after the move showed.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(first.row->gobj()));
    const gulong painted = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                                                auto* seen = static_cast<FirstFrame*>(data);
                                                if (seen->fill < 0) seen->fill = seen->row->shownFill();
                                            }),
                                            &first);
    EXPECT_TRUE(MainQueue::runUntil([&] { return first.fill >= 0; }, test::waitCeiling));
    g_signal_handler_disconnect(clock, painted);
    EXPECT_GT(first.fill, 0);
    pixels = f.picture("hover-on-home");
    EXPECT_FALSE(near(pixels.at(ringEdge.first + 1, ringEdge.second), pal.signedIn, 40));
    EXPECT_NE(pixels.at(homeInside.first, homeInside.second), plainHome);
    EXPECT_EQ(f.rail->row("row:Coming soon")->highlight(), (RailRules::Highlight{false, false}));

    // It leaves: the ring comes back.
    f.rail->hoverRow("row:Home", false);
    pixels = f.picture("ring-returns");
    EXPECT_TRUE(near(pixels.at(ringEdge.first + 1, ringEdge.second), pal.signedIn, 20));
    EXPECT_EQ(pixels.at(homeInside.first, homeInside.second), plainHome);

    // The real pointer: from Music straight to Video, the claim follows it; off the rows, it goes.
    auto sink = PointerSink::xtest(test::WmDisplay::shared().name());
    ASSERT_TRUE(sink);
    GtkWidget* w = GTK_WIDGET(f.window->gobj());
    for (const std::string key : {"row:Music", "row:Video"}) {
        ASSERT_TRUE(sink->moveTo(onRoot(f, *f.rail->row(key))));
        EXPECT_TRUE(test::waitInputDelivered(w));
        EXPECT_TRUE(MainQueue::runUntil([&] { return f.rail->hoveredRow() == key; }, test::waitCeiling)) << key;
    }
    sink->moveTo({1919, 1079});
    EXPECT_TRUE(MainQueue::runUntil([&] { return !f.rail->hoveredRow(); }, test::waitCeiling));
}

// Hulu shown on home and folded under Disney+.
void nestHulu(RailFixture& f) {
    f.presence->show("hulu");
    if (!f.presence->nested.get().contains("hulu")) f.presence->nest("hulu");
    f.settle();
}

TEST(OrlenRail, DisclosureChevronStoresTheSortedParentsAndDoesNotOpen) {
    RailFixture f({.nestStyle = "disclosure"});
    nestHulu(f);
    ASSERT_TRUE(f.rail->row("ch:disneyplus"));
    EXPECT_FALSE(f.rail->row("ch:hulu"));  // closed: the child is not listed
    ASSERT_TRUE(f.rail->chevron("disneyplus"));
    g_signal_emit_by_name(f.rail->chevron("disneyplus")->gobj(), "clicked");
    f.settle();
    EXPECT_EQ(f.stored("orlen.rail.expandedParents"), std::vector<std::string>{"disneyplus"});
    EXPECT_FALSE(f.channels->active.get());
    EXPECT_TRUE(f.rail->row("ch:hulu"));
    EXPECT_EQ(f.rail->row("ch:hulu")->iconSide(), 17);
}

TEST(OrlenRail, HairlineBadgeAndParentlessChildren) {
    {
        RailFixture f({.nestStyle = "hairline"});
        nestHulu(f);
        ASSERT_TRUE(f.rail->row("ch:hulu"));
        EXPECT_EQ(f.rail->row("ch:hulu")->iconSide(), 17);
        EXPECT_EQ(f.rail->row("ch:disneyplus")->iconSide(), 22);
        // Dragging the hub over its own parent draws the outline, not the line.
        f.rail->channelDragBegan("hulu");
        f.rail->channelHover(std::string("disneyplus"));
        EXPECT_EQ(f.rail->row("ch:disneyplus")->mark(), RailRowFrame::Mark::outline);
        f.picture("hub-over-parent");
        // A drag that ends without a drop leaves no mark behind.
        f.rail->channelDragEnded();
        EXPECT_FALSE(f.rail->draggingID());
        EXPECT_FALSE(f.rail->dropOver());
        EXPECT_EQ(f.rail->row("ch:disneyplus")->mark(), RailRowFrame::Mark::none);
        // With its parent off home, the child is a top-level row at full size.
        f.presence->hide("disneyplus");
        f.settle();
        ASSERT_TRUE(f.rail->row("ch:hulu"));
        EXPECT_EQ(f.rail->row("ch:hulu")->iconSide(), 22);
    }
    {
        RailFixture f({.nestStyle = "badge"});
        nestHulu(f);
        ASSERT_TRUE(f.rail->row("ch:hulu"));
        EXPECT_TRUE(f.rail->row("ch:hulu")->showsBadge());
        auto labels = f.rail->menuLabels("ch:hulu");
        EXPECT_EQ(labels.front(), "Nest under Disney+");
        EXPECT_TRUE(f.rail->choose("ch:hulu", "Nest under Disney+"));
        f.settle();
        EXPECT_TRUE(f.presence->nested.get().contains("hulu"));
        auto v = f.presence->visible();
        auto at = std::find_if(v.begin(), v.end(), [](auto& c) { return c.id == "disneyplus"; });
        ASSERT_NE(at, v.end());
        ASSERT_NE(at + 1, v.end());
        EXPECT_EQ((at + 1)->id, "hulu");
    }
}

TEST(OrlenRail, SignInMarksGoThroughTheOverridesAndTubiOffersNone) {
    RailFixture f;
    f.presence->show("tubi");
    f.settle();
    ASSERT_TRUE(f.rail->row("ch:tubi"));
    for (auto& label : f.rail->menuLabels("ch:tubi")) EXPECT_EQ(label.find("signed in"), std::string::npos) << label;
    EXPECT_EQ(f.rail->menuLabels("ch:tubi").front(), "Remove from home");

    SignInOverrides(*f.prefs).set("hbomax", false);  // someone else's mark stays
    ASSERT_FALSE(f.rail->row("ch:netflix")->showsCheck());
    const int rebuilds = f.rail->rebuilds();
    EXPECT_TRUE(f.rail->choose("ch:netflix", "Mark as signed in"));
    f.settle();
    EXPECT_TRUE(f.presence->isSignedIn(*ChannelCatalog::channel("netflix", *f.prefs)));
    // The mark is redrawn in place: the rows are not built again for it.
    EXPECT_TRUE(f.rail->row("ch:netflix")->showsCheck());
    EXPECT_EQ(f.rail->rebuilds(), rebuilds);
    EXPECT_EQ(f.rail->menuLabels("ch:netflix")[1], "Detect sign-in automatically");
    EXPECT_TRUE(f.rail->choose("ch:netflix", "Detect sign-in automatically"));
    f.settle();
    SignInOverrides marks(*f.prefs);
    EXPECT_FALSE(marks.mark("netflix"));
    EXPECT_EQ(marks.mark("hbomax"), false);
}

TEST(OrlenRail, RebindingTheSidebarToggleChangesTheCloseTooltip) {
    RailFixture f;
    const std::string before = std::string(f.rail->closeButton().get_tooltip_text());
    EXPECT_EQ(before, RailRules::closeTooltip(f.shortcuts->primary(ShortcutAction::toggleSidebar).display()));
    f.shortcuts->set(ShortcutAction::toggleSidebar, KeyCombo{.key = "j", .command = true});
    f.settle();
    EXPECT_EQ(std::string(f.rail->closeButton().get_tooltip_text()),
              "Close the sidebar (Ctrl+J); move the pointer to the left edge to bring it back");
    f.picture("wide-sidebar");
}

TEST(OrlenRail, AFloatingResponsiveSidebarTakesItsRowsHeightADockedOneTheWindows) {
    RailFixture docked;
    EXPECT_GE(docked.rail->get_height(), docked.window->get_height() - 1);
    // Beside the content it keeps its own width: its stretching rows do not widen it.
    EXPECT_FALSE(docked.rail->compute_expand(Gtk::Orientation::HORIZONTAL));
    RailFixture floating({.chrome = {.floating = true, .rounded = true}, .preferences = [](Defaults& d) {
                              d.set("orlen.rail.collapsed", std::vector<std::string>{"TV Channels", "Library", "Cloud"});
                          }});
    EXPECT_LT(floating.rail->get_height(), floating.window->get_height() / 2);
    floating.picture("floating-rounded");
}

}  // namespace
