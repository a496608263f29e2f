// The library pane under Xvfb: which content the grid picks, shelves and
// their See All control, the See All page, the family sidebar, the
// now-playing bar, the mode bar and the detail column, read from their
// widgets and pixels.
#include <gtest/gtest.h>

#include <gtkmm/label.h>

#include "Library/LibraryWindow.hpp"
#include "Library/ItemTile.hpp"
#include "MediaShell/Pluralize.hpp"
#include "Platform/Appearance.hpp"
#include "Platform/HttpClient.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "PaneFixture.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/RecordedShellActions.hpp"
#include "support/ToolkitWarnings.hpp"

// Most tests here write to a ShellState, let its coalesced change go out with `test::settle`, and
// then read the widgets that follow it. The other direction, a click or typed text that writes to
// the state, is read back at once without settling. Content choice, empty-state words, counts and
// subtitles are plain functions and are checked by value. Libraries are made in memory, so no
// server runs. Where layout or pixels matter, the widget is put in a window and frames are awaited
// before anything is measured.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

using Kind = LibraryGrid::Kind;
using Mode = ShellState::Mode;
using test::entry;
using test::library;

// GoogleTest builds a new fixture object for each test, so no state, selection or progress carries
// over from one to the next.
class PaneTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so nothing runs without a display.
    // The two names decide how peers are treated below: Dropbox is listed under Cloud, and items
    // of Den read as "your library".
    void SetUp() override {
        ASSERT_TRUE(test::WmDisplay::shared().up());
        shell.model.setCloudPeerNames({"Dropbox"});
        shell.myPeerName = std::string("Den");
    }
    // Films f1, f2 and a track a1 in Den; film s1 in Study.
    void household() {
        // Later counts rest on this: 4 items in 2 libraries, of which 3 are videos (f1, f2, s1)
        // and 1 is audio.
        shell.applyMesh({library("Den", {entry("f1"), entry("f2"), entry("a1", "audio")}), library("Study", {entry("s1")})},
                        {});
    }
    // The map is copied, changed and assigned back whole, so records from earlier calls stay. A
    // second call for the same peer and id replaces its record, since both give the same key.
    void watching(const std::string& peer, const std::string& id) {
        auto w = shell.watchState.get();
        auto rec = test::inProgress(peer, id);
        w[rec.key] = rec;
        shell.watchState = w;
    }
    // Declared before `shell`, which is built from it: members are constructed in this order and
    // destroyed in reverse, so the actions outlive the state.
    test::RecordedShellActions shellActions;
    ShellState shell{shellActions};
};

// Only 1 takes the singular, 0 takes the plural, and thousands get no separator.
TEST_F(PaneTest, CountWords) {
    for (auto [n, text] : std::vector<std::pair<int, std::string>>{{0, "0 items"}, {1, "1 item"}, {2, "2 items"},
                                                                     {1234, "1234 items"}})
        EXPECT_EQ(Pluralize::items(n), text);
}

TEST_F(PaneTest, GridChoosesItsContent) {
    using S = ShelfID;
    // One state to set up and the choice it must lead to. The rows below fill it by position, so a
    // new field in the middle would shift the values after it.
    struct Row {
        const char* what;
        std::vector<PeerLibrary> reachable;
        std::vector<std::string> unreachable;
        Mode mode = Mode::all;
        std::string search;
        std::optional<std::string> peer;
        bool progress = false;      // f1 of Den in progress
        bool albums = false;        // a music queue whose first album is Den's
        std::optional<ShelfID> focus;
        LibraryGrid::Choice want;
    };
    auto both = [] { return std::vector<PeerLibrary>{library("Den", {entry("f1"), entry("a1", "audio")})}; };
    // No audio at all, so that all mode has one kind to show and music mode has none.
    auto films = [] { return std::vector<PeerLibrary>{library("Den", {entry("f1"), entry("f2")})}; };
    // Audio in two libraries and no video, so that picking a peer can be told apart from picking
    // none.
    auto tracks = [] { return std::vector<PeerLibrary>{library("Den", {entry("a1", "audio")}), library("Study", {entry("a2", "audio")})}; };
    // Covers the results with no focused shelf and no note. The fourth member is true in the rows
    // that end empty although a library was applied, and false in the row with none.
    auto choice = [](Kind k, std::vector<ShelfID> shelves = {}) { return LibraryGrid::Choice{k, {}, shelves, false, {}}; };
    // In all mode shelves need both kinds: a film and a track give {films, music}, while films
    // alone give the plain grid, which can still carry Keep watching. A search or music mode drops
    // Keep watching even with f1 in progress. The music home needs music mode, albums in the
    // queue, and either no selected peer or the one that holds the first album.
    const std::vector<Row> rows = {
        {"films and music", both(), {}, Mode::all, "", {}, false, false, {}, choice(Kind::shelves, {S::films, S::music})},
        {"and one in progress", both(), {}, Mode::all, "", {}, true, false, {},
         choice(Kind::shelves, {S::keepWatching, S::films, S::music})},
        {"films only, one in progress", films(), {}, Mode::all, "", {}, true, false, {}, choice(Kind::grid, {S::keepWatching})},
        {"music only", tracks(), {}, Mode::all, "", {}, false, false, {}, choice(Kind::grid)},
        {"video mode never shelves", both(), {}, Mode::video, "", {}, false, false, {}, choice(Kind::grid)},
        {"music mode, no audio, videos in progress", films(), {}, Mode::music, "", {}, true, false, {}, choice(Kind::grid)},
        {"a search hides Keep watching", both(), {}, Mode::all, "f1", {}, true, false, {}, choice(Kind::grid)},
        {"a search matching nothing", both(), {}, Mode::all, "zzz", {}, true, false, {},
         LibraryGrid::Choice{Kind::empty, {}, {}, true, {}}},
        {"no libraries at all", {}, {}, Mode::all, "", {}, false, false, {}, LibraryGrid::Choice{Kind::empty, {}, {}, false, {}}},
        {"an offline source with a note", both(), {"Attic"}, Mode::all, "", "Attic", false, false, {},
         LibraryGrid::Choice{Kind::empty, {}, {}, true, "The drive is asleep"}},
        {"music home for everyone", tracks(), {}, Mode::music, "", {}, false, true, {}, choice(Kind::musicHome)},
        {"music home for the albums' library", tracks(), {}, Mode::music, "", "Den", false, true, {}, choice(Kind::musicHome)},
        {"another computer sees its own tracks", tracks(), {}, Mode::music, "", "Study", false, true, {}, choice(Kind::grid)},
        {"albums but all mode", tracks(), {}, Mode::all, "", {}, false, true, {}, choice(Kind::grid)},
        {"a focused shelf wins", both(), {}, Mode::all, "", {}, false, true, S::music,
         LibraryGrid::Choice{Kind::page, S::music, {}, false, {}}},
    };
    // Each row gets its own state, so a mode or focus set for one cannot reach the next; the trace
    // names the row in a failure.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        test::RecordedShellActions sActions;
        ShellState s{sActions};
        s.model.setCloudPeerNames({"Dropbox"});
        s.applyMesh(r.reachable, r.unreachable);
        s.mode = r.mode;
        s.search = r.search;
        s.selectedPeer = r.peer;
        // Set after mode and search, because a change to either clears the focus. The other way
        // round, a row that changed them would lose its page.
        s.shelfFocus = r.focus;
        // The note is present in all rows, but only the one that selects Attic expects it in its
        // choice.
        s.sourceNotes = std::map<std::string, std::string>{{"Attic", "The drive is asleep"}};
        if (r.progress) {
            auto rec = test::inProgress("Den", "f1");
            s.watchState = LibraryViewModel::WatchState{{rec.key, rec}};
        }
        test::FakeQueue queue;
        if (r.albums) {
            UnifiedItem a1;
            a1.peer = "Den";
            a1.entry = entry("a1", "audio");
            // The literal is split because a hex escape takes in every hex digit that follows:
            // written in one piece, the "a" of "album" would become part of \x01. The peer Den is
            // what `firstAlbumPeer` reports, and it sends the Study row to the plain grid.
            queue.groups.push_back(AlbumGroup("artist\x01" "album", "Album", "Artist", std::nullopt, std::nullopt, "Den",
                                               {AlbumTrack("Track", 1, std::nullopt, std::nullopt, a1)}, false));
            s.music = &queue;
        }
        EXPECT_EQ(LibraryGrid::choose(s, true), r.want);
        // Without the music library's views the music home cannot show.
        if (r.want.kind == Kind::musicHome) {
            EXPECT_NE(LibraryGrid::choose(s, false).kind, Kind::musicHome);
        }
    }
}

TEST_F(PaneTest, EmptyStateWords) {
    using L = EmptyLibraryState::Look;
    // A note takes precedence: with the same first argument, its presence replaces the icon, the
    // title and the search advice.
    EXPECT_EQ(EmptyLibraryState::look(true, "Asleep"), (L{"exclamationmark.triangle", "Nothing to show yet", "Asleep"}));
    EXPECT_EQ(EmptyLibraryState::look(true, {}),
              (L{"magnifyingglass", "Nothing matches", "Try a different search, or switch modes."}));
    EXPECT_EQ(EmptyLibraryState::look(false, {}).title, "No libraries yet");
}

// The numbers sit on either side of the limit. Five tiles of 168 take 840 of the 1000 pixels and
// leave 160 for the gaps, so they fit. Six take 1008 before any gap, so the row overflows.
TEST_F(PaneTest, SeeAllFollowsTheMeasuredRow) {
    std::vector<MeshEntry> five;
    for (int i = 1; i <= 5; ++i) five.push_back(entry("f" + std::to_string(i)));
    shell.applyMesh({library("Den", five)}, {});
    Shelf shelf(ShelfID::films, shell.items(ShelfID::films).copy(), shell, Palette::light(), nullptr);
    // Before the first layout the width is 0, and an unmeasured row counts as not overflowing, so
    // See All stays hidden until there is something to compare.
    EXPECT_EQ(shelf.rowWidth(), 0);
    EXPECT_FALSE(shelf.overflows());
    EXPECT_FALSE(shelf.seeAll().get_visible());

    test::TileWindow win;
    win.add(shelf, 1000);
    // The window has 1164 pixels inside its margins (1200 less 18 on each side). Without expansion
    // the shelf keeps to the 1000 it asked for, which the sums above depend on.
    shelf.set_hexpand(false);
    ASSERT_TRUE(win.shown());
    // The width comes from layout and may arrive later than the first frames, hence the wait on
    // the value itself.
    ASSERT_TRUE(MainQueue::runUntil([&] { return shelf.rowWidth() > 0; }, test::waitCeiling));
    EXPECT_EQ(shelf.rowWidth(), 1000);
    EXPECT_EQ(std::string(shelf.countLabel().get_text()), "5");
    EXPECT_FALSE(shelf.seeAll().get_visible());

    five.push_back(entry("f6"));
    shell.applyMesh({library("Den", five)}, {});
    // The shelf works on the copy it was given and no grid stands behind it here, so the new list
    // is handed over by hand. See All must show at once, from the width measured earlier.
    shelf.update(shell.items(ShelfID::films).copy(), Palette::light());
    EXPECT_TRUE(shelf.seeAll().get_visible());
    ASSERT_TRUE(win.frames());
    // The button now takes part in the layout, and its arrival must not change the measured width,
    // or the answer could flip back and forth.
    EXPECT_EQ(shelf.rowWidth(), 1000);
    EXPECT_EQ(test::accessibleDescriptionMismatch(shelf.seeAll(), "Shows all 6 in Films"), "");
    auto* first = shelf.tileAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get_width(), 168);
    // "your library" stands in place of the peer's name because Den is `myPeerName`.
    EXPECT_EQ(first->accessibilityText(), "Title f1, your library");

    g_signal_emit_by_name(shelf.seeAll().gobj(), "clicked");
    EXPECT_EQ(shell.shelfFocus.get(), ShelfID::films);
}

TEST_F(PaneTest, ASeriesIsOneEntryOnAShelfAndEightTilesInTheGrid) {
    std::vector<MeshEntry> bear;
    for (int i = 1; i <= 8; ++i) bear.push_back(entry("b" + std::to_string(i), "video", "Bear", i));
    // The single track is there to give all mode a second kind; with the episodes alone the grid
    // would go straight to plain tiles and have no shelf to read.
    bear.push_back(entry("a1", "audio"));
    shell.applyMesh({library("Den", bear)}, {});
    LibraryGrid grid(shell, Palette::light(), nullptr);
    ASSERT_EQ(grid.choice().kind, Kind::shelves);
    ASSERT_NE(grid.shelf(ShelfID::films), nullptr);
    // The count is of entries, so eight episodes of one series read as 1.
    EXPECT_EQ(std::string(grid.shelf(ShelfID::films)->countLabel().get_text()), "1");
    ASSERT_EQ(grid.shelf(ShelfID::films)->entries().size(), 1u);
    EXPECT_NE(grid.shelf(ShelfID::films)->entries()[0].showValue(), nullptr);

    // Video mode leaves the shelves for the plain grid, where episodes are not grouped and each
    // has its own tile.
    shell.mode = Mode::video;
    ASSERT_TRUE(test::settle(shell));
    ASSERT_EQ(grid.choice().kind, Kind::grid);
    EXPECT_EQ(grid.gridItems().size(), 8u);

    test::TileWindow win;
    win.add(grid, 900);
    // `add` fixes only the width and leaves the height open. The 700 gives the grid room for its
    // second row of tiles, which the position check needs.
    grid.set_size_request(900, 700);
    grid.set_hexpand(false);
    ASSERT_TRUE(win.shown());
    // The columns settle once the grid has seen how the theme pads its cells.
    ASSERT_TRUE(MainQueue::runUntil(
        [&] { return grid.gridTileAt(7) && grid.gridTileAt(0)->get_width() >= 168 && win.frames(1); },
        test::waitCeiling));
    // Plain-grid tiles choose their ratio from the kind and are each at least 168 wide.
    auto* tile = dynamic_cast<ItemTile*>(grid.gridTileAt(0));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->item().entry.id, "b1");
    EXPECT_GE(tile->get_width(), 168);
    // (900 - 18) / 186 columns: four in a row.
    auto* fifth = grid.gridTileAt(4);
    ASSERT_NE(fifth, nullptr);
    double x0 = 0, y0 = 0, x4 = 0, y4 = 0;
    // Both origins are converted to the grid's coordinates, since positions inside different cells
    // cannot be compared. An equal x means the same column, and a y beyond the first tile's height
    // means a lower row, so index 4 wraps.
    tile->translate_coordinates(grid, 0, 0, x0, y0);
    fifth->translate_coordinates(grid, 0, 0, x4, y4);
    EXPECT_EQ(x4, x0);
    EXPECT_GT(y4, y0 + tile->get_height());
    test::render(win.window, test::shots() / "pane-grid.png");
}

// The grid's cells are bound again in place as a search narrows and widens:
// every tile on screen shows the item at its position, in the items' order,
// nothing stays past the end, a new query starts at the top, and new progress
// reaches the tiles already shown.
TEST_F(PaneTest, GridFollowsASearchThatNarrowsAndWidens) {
    std::vector<MeshEntry> films;
    for (int i = 1; i <= 60; ++i) films.push_back(entry("f" + std::to_string(i)));
    shell.applyMesh({library("Den", films)}, {});
    shell.mode = Mode::video;
    LibraryWindow pane(shell, nullptr);
    Gtk::Window window;
    window.set_default_size(1200, 800);
    window.set_child(pane);
    window.set_visible(true);
    LibraryGrid& grid = pane.detail().grid();
    auto frames = [&](int n) { return test::waitFrames(GTK_WIDGET(window.gobj()), n); };
    // A tile at position 7 shows that more than the first cells are bound; only then is a frame
    // awaited, as `&&` stops at a missing tile.
    ASSERT_TRUE(MainQueue::runUntil([&] { return grid.gridTileAt(7) && frames(1); }, test::waitCeiling));

    // The ids the tiles on screen show from position 0 on, up to the first
    // position without a tile.
    auto shown = [&] {
        std::vector<std::string> ids;
        for (unsigned at = 0;; ++at) {
            auto* tile = dynamic_cast<ItemTile*>(grid.gridTileAt(at));
            if (!tile) return ids;
            ids.push_back(tile->item().entry.id);
            // Compares the label with the tile's own item: a reused cell that took the new item
            // but kept the old words would be caught here, even with the ids in order.
            EXPECT_EQ(std::string(tile->titleLabel().get_text()), tile->item().entry.title) << at;
        }
    };
    // The state's own order, cut to the number of tiles found, because the screen may hold fewer
    // tiles than there are matches.
    auto itemIds = [&](std::size_t upTo) {
        std::vector<std::string> ids;
        const auto items = shell.items();
        for (std::size_t i = 0; i < items.size() && i < upTo; ++i) ids.push_back(items[i].entry.id);
        return ids;
    };
    auto adjustment = grid.get_vadjustment();
    struct Step {
        std::string search;
        std::size_t count;
    };
    // The counts follow from 60 titles, "Title f1" to "Title f60". "f1" matches f1 and f10 to f19,
    // 11 in all; "f12" matches one; "f2" matches f2 and f20 to f29, again 11. The order narrows,
    // widens, returns to the full list, empties the grid, and then fills it again from nothing.
    for (const Step& step : {Step{"f1", 11}, Step{"f12", 1}, Step{"f1", 11}, Step{"", 60}, Step{"zzz", 0},
                             Step{"f2", 11}}) {
        SCOPED_TRACE("search \"" + step.search + "\"");
        // GTK limits the value to the upper bound less one page, so this lands at the bottom. In a
        // list that fits the window it stays 0.
        adjustment->set_value(adjustment->get_upper());  // scrolled down before the query changes
        pane.searchField().set_text(step.search);
        ASSERT_TRUE(test::settle(shell));
        // With no match the grid gives way to the empty state, so there are no tiles to compare in
        // this step.
        if (step.count == 0) {
            EXPECT_EQ(grid.choice().kind, Kind::empty);
            continue;
        }
        ASSERT_EQ(grid.choice().kind, Kind::grid);
        ASSERT_EQ(grid.gridItems().size(), step.count);
        // Read before any further frame is awaited: the return to the top belongs to the new query
        // and not to a later layout.
        EXPECT_EQ(adjustment->get_value(), 0);
        ASSERT_TRUE(frames(2));
        const auto ids = shown();
        ASSERT_FALSE(ids.empty());
        EXPECT_EQ(ids, itemIds(ids.size()));
        // Up to 11 tiles fit in the window, so each match must have one. For the full 60 it is
        // enough that the visible part is a correct beginning of the list.
        if (step.count <= 11) {
            EXPECT_EQ(ids.size(), step.count);
        }
        if (step.search == "f2") test::render(window, test::shots() / "pane-search.png");
    }

    // Progress for a tile on screen: it shows its bar without a new query.
    auto* first = dynamic_cast<ItemTile*>(grid.gridTileAt(0));
    ASSERT_NE(first, nullptr);
    const std::string id = first->item().entry.id;
    // Checked first, so that the bar seen later can only come from the record added below.
    EXPECT_FALSE(first->look().bar);
    watching("Den", id);
    ASSERT_TRUE(test::settle(shell));
    // Looked up again and not reused, as the grid is free to bind its cells anew on a change. The
    // same id at position 0 shows that progress did not reorder the items.
    first = dynamic_cast<ItemTile*>(grid.gridTileAt(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->item().entry.id, id);
    EXPECT_TRUE(first->look().bar);
    window.unset_child();
}

TEST_F(PaneTest, SeeAllPageClosesOnSearchAndModeButNotOnAPeer) {
    household();
    watching("Den", "f1");
    LibraryDetail detail(shell, true, nullptr);
    shell.shelfFocus = std::optional<ShelfID>(ShelfID::films);
    ASSERT_TRUE(test::settle(shell));
    ASSERT_NE(detail.grid().page(), nullptr);
    // f1, f2 and s1: the page gathers films from both libraries and leaves the track out. That f1
    // is in progress does not remove it.
    EXPECT_EQ(std::string(detail.grid().page()->countLabel().get_text()), "3 items");

    // A source that holds no films: the page stays, empty.
    shell.applyMesh({library("Den", {entry("f1"), entry("f2"), entry("a1", "audio")}), library("Study", {entry("s1")}),
                     library("Attic", {entry("t1", "audio")})},
                    {});
    shell.selectedPeer = std::optional<std::string>("Attic");
    ASSERT_TRUE(test::settle(shell));
    ASSERT_NE(detail.grid().page(), nullptr);
    // Attic holds only a track, so the films page has nothing to list, yet choosing a peer must
    // not close it.
    EXPECT_EQ(std::string(detail.grid().page()->countLabel().get_text()), "0 items");
    EXPECT_TRUE(detail.grid().page()->entries().empty());

    shell.search = std::string("f");
    // Read without settling: the focus is cleared as part of the write to the search, before any
    // widget is told.
    EXPECT_FALSE(shell.shelfFocus.get());
    // The search has just closed the page, so it is opened again to give the change of mode
    // something to close.
    shell.shelfFocus = std::optional<ShelfID>(ShelfID::films);
    shell.mode = Mode::video;
    EXPECT_FALSE(shell.shelfFocus.get());
    // Setting the same mode again is no change.
    shell.shelfFocus = std::optional<ShelfID>(ShelfID::films);
    shell.mode = Mode::video;
    EXPECT_EQ(shell.shelfFocus.get(), ShelfID::films);
    // The page must be built again from the restored focus before its back button can be clicked.
    ASSERT_TRUE(test::settle(shell));
    g_signal_emit_by_name(detail.grid().page()->back().gobj(), "clicked");
    EXPECT_FALSE(shell.shelfFocus.get());
}

TEST_F(PaneTest, SidebarSectionsCountsAndSelection) {
    using R = FamilySidebar::Row;
    using K = R::Kind;
    {
        test::RecordedShellActions noneActions;
        ShellState none{noneActions};
        FamilySidebar bare(none, Palette::light());
        // The Family header shows even with nothing under it, while Cloud and the attention
        // section are left out when empty.
        EXPECT_EQ(bare.rows(), (std::vector<R>{{K::header, "Everyone", "", true},
                                               {K::everyone, "All libraries", "", true},
                                               {K::header, "Family", "", true}}));
        ASSERT_TRUE(bare.selectedIndex());
        // With no peer selected the highlight is on All libraries, which is index 1 because
        // headers count as rows.
        EXPECT_EQ(*bare.selectedIndex(), 1u);
    }
    // Dropbox goes under Cloud because the fixture lists it as a cloud name, and Attic is passed
    // as unreachable, so it has a row but no count.
    shell.applyMesh({library("Den", {entry("f1"), entry("a1", "audio")}), library("Dropbox", {entry("d1")})},
                    {"Attic"});
    FamilySidebar sidebar(shell, Palette::light());
    // `tail` holds the rows the attention count adds after the others. They come last, so Den
    // stays at 3, Attic at 4 and Dropbox at 6, the indices used below.
    struct Count {
        int attention;
        std::vector<R> tail;
    };
    for (const auto& c : std::vector<Count>{
             {0, {}},
             {1, {{K::header, "Needs your eye", "", true}, {K::attention, "1 item", "", true}}},
             {3, {{K::header, "Needs your eye", "", true}, {K::attention, "3 items", "", true}}}}) {
        shell.attentionCount = c.attention;
        ASSERT_TRUE(test::settle(shell));
        std::vector<R> want{{K::header, "Everyone", "", true}, {K::everyone, "All libraries", "", true},
                            {K::header, "Family", "", true},   {K::family, "Den", "2 items", true},
                            {K::family, "Attic", "offline", false}, {K::header, "Cloud", "", true},
                            {K::cloud, "Dropbox", "1 item", true}};
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(sidebar.rows(), want);
    }
    // Music mode changes the counts, not the rows.
    shell.mode = Mode::music;
    ASSERT_TRUE(test::settle(shell));
    // Den's one track is counted and its film is not; Dropbox has a film only and falls to 0, but
    // keeps its row.
    EXPECT_EQ(sidebar.rows()[3].caption, "1 item");
    EXPECT_EQ(sidebar.rows()[6].caption, "0 items");

    // The offline row: dimmed, its dot in `offline`, and still selectable.
    test::TileWindow win;
    win.add(sidebar, 240);
    sidebar.set_size_request(240, 500);
    ASSERT_TRUE(win.shown());
    auto* attic = sidebar.rowWidget(4);
    EXPECT_NEAR(attic->get_opacity(), FamilySidebar::offlineOpacity, 0.005);
    EXPECT_TRUE(attic->get_selectable());
    auto px = test::render(sidebar, test::shots() / "sidebar.png");
    // The dot mixed at 0.65 over the surface; the answering computer's at full strength.
    const RGB& off = Palette::light().offline;
    const RGB& ground = Palette::light().surface;
    // The offline colour counts for 0.65 and the surface behind it for the remaining 0.35, which
    // is what drawing at that opacity gives. These weights are written out, so a new value for
    // `offlineOpacity` has to be carried over here as well.
    RGB mixed = RGB::components(off.r * 0.65 + ground.r * 0.35, off.g * 0.65 + ground.g * 0.35,
                                off.b * 0.65 + ground.b * 0.35);
    // Searches the full height but only the leftmost 60 of 240 columns, so the dots' exact places
    // need not be known. Each channel may be off by 5 of 255, which leaves room for rounding in
    // the blend.
    auto found = [&px](const RGB& c) {
        for (int y = 0; y < px.height; ++y)
            for (int x = 0; x < 60; ++x)
                if (px.near(x, y, c, 5)) return true;
        return false;
    };
    EXPECT_TRUE(found(mixed)) << "no dimmed offline dot";
    EXPECT_TRUE(found(Palette::light().online)) << "no online dot";

    // Selecting the row writes the peer to the state straight away. The opposite direction, below,
    // needs the coalesced change to go out first.
    sidebar.list().select_row(*attic);
    EXPECT_EQ(shell.selectedPeer.get(), std::optional<std::string>("Attic"));
    // Moved from elsewhere, the highlight follows.
    shell.selectedPeer = std::optional<std::string>("Dropbox");
    ASSERT_TRUE(test::settle(shell));
    EXPECT_EQ(*sidebar.selectedIndex(), 6u);
    // An empty selection is a place of its own: the highlight goes back to All libraries and does
    // not stay on Dropbox.
    shell.selectedPeer = std::optional<std::string>();
    ASSERT_TRUE(test::settle(shell));
    EXPECT_EQ(*sidebar.selectedIndex(), 1u);

    // The attention row without a hook does nothing; with one it calls it. Neither selects.
    shell.attentionCount = 2;
    // Den is selected beforehand so that a click which moved the selection would show.
    shell.selectedPeer = std::optional<std::string>("Den");
    ASSERT_TRUE(test::settle(shell));
    // The attention row comes last, so it is found from the end. It holds a button and is itself
    // not selectable, which keeps a click on it from becoming a choice of peer.
    auto* button = dynamic_cast<Gtk::Button*>(sidebar.rowWidget(sidebar.rows().size() - 1)->get_child());
    ASSERT_NE(button, nullptr);
    g_signal_emit_by_name(button->gobj(), "clicked");
    EXPECT_EQ(shellActions.asked, std::vector<std::string>{"attention"});
    EXPECT_EQ(shell.selectedPeer.get(), std::optional<std::string>("Den"));
    EXPECT_FALSE(sidebar.rowWidget(sidebar.rows().size() - 1)->get_selectable());
}

// The time is cut to whole seconds and minutes are not carried into hours: 754.9 becomes 754, or
// 12 times 60 plus 34, and 3725 becomes 62:05. At 0 the resumed part is left out. With no item the
// peer is empty, which leaves "from " with its trailing space.
TEST_F(PaneTest, NowPlayingSubtitle) {
    UnifiedItem item;
    item.peer = "Dropbox";
    for (auto [at, text] : std::vector<std::pair<double, std::string>>{
             {0, "from Dropbox"},
             {754.9, "from Dropbox \u00b7 resumed at 12:34"},
             {3725, "from Dropbox \u00b7 resumed at 62:05"},
             {59.5, "from Dropbox \u00b7 resumed at 0:59"}})
        EXPECT_EQ(NowPlayingBar::subtitle(item, at), text) << at;
    EXPECT_EQ(NowPlayingBar::subtitle(std::nullopt, 0), "from ");
}

TEST_F(PaneTest, NowPlayingBarGlyphControlAndTransport) {
    household();
    HttpClient http;
    ArtworkLoader loader(http);
    test::FakeQueue queue;
    int transports = 0;
    MusicViews music;
    // Counts how often the bar asks for a transport, so that the test can tell one build from
    // repeated ones. The label is managed, so the container it is put in takes over its lifetime.
    music.transport = [&](ShellState&, MusicQueue&, const Palette&) -> Gtk::Widget* {
        ++transports;
        return Gtk::make_managed<Gtk::Label>("transport");
    };
    NowPlayingBar bar(shell, Palette::light(), &loader, music);
    EXPECT_EQ(std::string(bar.titleLabel().get_text()), "");
    EXPECT_EQ(bar.glyph(), "film");

    auto items = shell.items().copy();
    // An unknown id gives an empty item and no failure, which is why the kind of the track is
    // checked after its lookup.
    auto byId = [&items](const std::string& id) {
        for (const auto& i : items)
            if (i.entry.id == id) return i;
        return UnifiedItem{};
    };
    auto film = byId("f1");
    // A file address that leads nowhere makes the artwork fail without any network, and so takes
    // the bar through both loading and failure.
    film.artworkURL = "file:///nonexistent/orlen-missing-artwork.jpg";
    shell.play(film, true);
    ASSERT_TRUE(test::settle(shell));
    EXPECT_EQ(std::string(bar.titleLabel().get_text()), "Title f1");
    EXPECT_EQ(std::string(bar.subtitleLabel().get_text()), "from Den");
    // Loading, then failed: the note glyph whatever the kind.
    EXPECT_EQ(bar.glyph(), "music.note");
    ASSERT_TRUE(MainQueue::runUntil([&] { return loader.pending() == 0; }, test::waitCeiling));
    // The loader being done does not mean that the bar has handled the result, so the loop is
    // drained before the glyph is read again.
    test::drainMainLoop();
    EXPECT_EQ(bar.glyph(), "music.note");
    EXPECT_FALSE(bar.showsPicture());

    ASSERT_NE(bar.playPause(), nullptr);
    EXPECT_EQ(bar.playPause()->symbol(), "pause.fill");
    EXPECT_EQ(bar.playPause()->accessibleLabel(), "Pause");
    g_signal_emit_by_name(bar.playPause()->gobj(), "clicked");
    // The click changes the state at once, but the button's symbol and label follow only after the
    // change has gone out.
    EXPECT_FALSE(shell.isPlaying.get());
    ASSERT_TRUE(test::settle(shell));
    EXPECT_EQ(bar.playPause()->symbol(), "play.fill");
    EXPECT_EQ(bar.playPause()->accessibleLabel(), "Play");

    // An audio item with no link shows the note; the queue's current track
    // brings the transport, another track or an empty queue the button.
    const UnifiedItem track = byId("a1");
    ASSERT_EQ(track.entry.kind, "audio");
    shell.music = &queue;
    shell.play(track, true);
    ASSERT_TRUE(test::settle(shell));
    EXPECT_EQ(bar.glyph(), "music.note");
    EXPECT_NE(bar.playPause(), nullptr);
    // The queue now has a current track, but f2 is not the item playing, so the button has to
    // stay.
    queue.track = AlbumTrack("Other", std::nullopt, std::nullopt, std::nullopt, byId("f2"));
    shell.noteChange();
    ASSERT_TRUE(test::settle(shell));
    EXPECT_NE(bar.playPause(), nullptr);
    // The queue is a plain object whose fields the state cannot watch. `settle` calls `noteChange`
    // itself, and that is what makes the bar look at the new track.
    queue.track = AlbumTrack("Track", std::nullopt, std::nullopt, std::nullopt, track);
    ASSERT_TRUE(test::settle(shell));
    EXPECT_EQ(bar.playPause(), nullptr);
    ASSERT_NE(bar.transport(), nullptr);
    // The earlier passes, with no track or with another one, must not have built a transport.
    EXPECT_EQ(transports, 1);
    // Brings the button back, and also drops the state's pointer to `queue`, a local that is
    // destroyed before the fixture's `shell`.
    shell.music = nullptr;
    ASSERT_TRUE(test::settle(shell));
    EXPECT_NE(bar.playPause(), nullptr);
}

TEST_F(PaneTest, DetailBarModeBarAndPalettes) {
    household();
    // Built with `false`, the column has no mode buttons, while its title and summary still follow
    // the state.
    LibraryDetail rail(shell, false, nullptr);
    EXPECT_EQ(std::string(rail.modeBar().titleLabel().get_text()), "Everyone");
    EXPECT_EQ(rail.modeBar().modeButton(Mode::music), nullptr);
    EXPECT_EQ(std::string(rail.modeBar().summaryLabel().get_text()), "4 items \u00b7 2 of 2 libraries online");
    shell.selectedPeer = std::optional<std::string>("Study");
    ASSERT_TRUE(test::settle(shell));
    EXPECT_EQ(std::string(rail.modeBar().titleLabel().get_text()), "Study");

    LibraryWindow window(shell, nullptr);
    LibraryDetail& detail = window.detail();
    ASSERT_NE(detail.modeBar().modeButton(Mode::music), nullptr);
    EXPECT_TRUE(detail.modeBar().modeButton(Mode::all)->get_active());
    // Activating the button writes the mode at once; a mode set from outside reaches the buttons
    // only after the change has gone out.
    detail.modeBar().modeButton(Mode::music)->set_active(true);
    EXPECT_EQ(shell.mode.get(), Mode::music);
    shell.mode = Mode::video;
    ASSERT_TRUE(test::settle(shell));
    EXPECT_TRUE(detail.modeBar().modeButton(Mode::video)->get_active());
    // The household's three videos, f1, f2 and s1, and not the single one of Study, which was
    // selected above; video mode takes the track out of the four.
    EXPECT_EQ(std::string(detail.modeBar().summaryLabel().get_text()), "3 items \u00b7 2 of 2 libraries online");

    // The search field and the state follow each other.
    window.searchField().set_text("f2");
    EXPECT_EQ(shell.search.get(), "f2");
    shell.search = std::string("s1");
    ASSERT_TRUE(test::settle(shell));
    EXPECT_EQ(std::string(window.searchField().get_text()), "s1");
    // Search, peer and mode are put back to their widest, so that the first item taken below comes
    // from the whole household.
    shell.search = std::string();
    shell.selectedPeer = std::optional<std::string>();
    shell.mode = Mode::all;

    // The bar comes with play, stays while paused, goes with stopPlaying.
    EXPECT_FALSE(detail.barShown());
    shell.play(shell.items().copy()[0], false);
    ASSERT_TRUE(test::settle(shell));
    EXPECT_TRUE(detail.barShown());
    // Pausing leaves `nowPlaying` set, and the bar depends on that and not on `isPlaying`.
    shell.isPlaying = false;
    ASSERT_TRUE(test::settle(shell));
    EXPECT_TRUE(detail.barShown());
    shell.stopPlaying();
    ASSERT_TRUE(test::settle(shell));
    EXPECT_FALSE(detail.barShown());

    // Dark and light: every colour from the palette of the scheme.
    shell.play(shell.items().copy()[0], false);
    FakeAppearance dark(AppearanceTraits{ColorScheme::dark});
    // The pane refers to `dark` from here on. As `dark` is declared after `window` it is destroyed
    // first, so the link is cleared at the end of the test.
    qx::QXEnvironment::setAppearance(window, dark);
    Gtk::Window host;
    host.set_default_size(1100, 700);
    host.set_child(window);
    host.set_visible(true);
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(host.gobj()), 3));
    // Compares addresses: each scheme has one shared palette object, and the column must refer to
    // that object and not hold a copy.
    EXPECT_EQ(&detail.palette(), &Palette::dark());
    // A loaded machine may not have drawn the pane yet: until a frame holds it.
    test::Pixels px;
    ASSERT_TRUE(MainQueue::runUntil(
        [&] {
            px = test::render(detail, test::shots() / "detail-dark.png");
            // `render` leaves the data empty when there was nothing to draw. The wait ends once
            // pixels exist, or once no further frame comes; in the second case the assertion after
            // it fails on the empty data.
            return !px.data.empty() || !test::waitFrames(GTK_WIDGET(host.gobj()), 1);
        },
        test::waitCeiling));
    ASSERT_FALSE(px.data.empty());
    EXPECT_TRUE(px.near(5, px.height - 5, Palette::dark().surface));       // the bar
    EXPECT_TRUE(px.near(5, 5, Palette::dark().surface));                   // the mode bar
    EXPECT_TRUE(px.near(px.width - 3, px.height / 2, Palette::dark().background));
    test::render(host, test::shots() / "window-dark.png");
    // The scheme changes under a pane already on screen, which must move to the light palette
    // without being built again. The switch may take some turns of the main loop, so it is awaited
    // before new pixels are read.
    dark.set(AppearanceTraits{ColorScheme::light});
    ASSERT_TRUE(MainQueue::runUntil([&] { return &detail.palette() == &Palette::light(); }, test::waitCeiling));
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(host.gobj()), 2));
    ASSERT_TRUE(MainQueue::runUntil(
        [&] {
            px = test::render(detail, test::shots() / "detail-light.png");
            return !px.data.empty() || !test::waitFrames(GTK_WIDGET(host.gobj()), 1);
        },
        test::waitCeiling));
    ASSERT_FALSE(px.data.empty());
    EXPECT_TRUE(px.near(px.width - 3, px.height / 2, Palette::light().background));
    // The pane leaves its host before its appearance is cleared, and both happen while all the
    // objects involved are still alive.
    host.unset_child();
    qx::QXEnvironment::clear(window);
}

}  // namespace
}  // namespace orlen
