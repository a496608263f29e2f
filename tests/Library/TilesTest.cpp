// The item and series tiles under Xvfb: what their widget tree says (caption,
// cloud symbol, menu, accessible label), the bar and badge in pixels, the
// artwork block's shape, and what a click and the menu's items do.
#include <gtest/gtest.h>

#include "Library/ShowTile.hpp"
#include "LibraryFixture.hpp"
#include "Platform/HttpClient.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/RecordedShellActions.hpp"

// Builds items, shows and progress records by hand, gives them to tiles bound to a ShellState, and
// checks both directions: what the tile displays for a given state, and what the state holds after
// a click or menu action. An item tile is handed its progress record as a pointer, while a series
// tile gets only the show and finds its records through the shell's watchState. Each tile is added
// to a window and `win.shown()` must succeed before sizes or pixels are read; a later change to a
// shown tile needs `win.frames()` or a run of the main queue first. Clicks land in `nowPlaying`
// and `startAt`, and the watched marks land in the recorded actions.
ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

// The title is derived from the id, so item "m" is "Title m" in the expected labels. `id` is
// copied rather than moved because the title and stream URL still need it. Season and episode are
// assigned only when given, which is how an episode without numbers is made.
UnifiedItem makeItem(std::string peer, std::string id, std::string kind = "video", std::optional<std::string> series = {},
                     std::optional<int> season = {}, std::optional<int> episode = {}) {
    UnifiedItem i;
    i.peer = std::move(peer);
    i.entry.id = id;
    i.entry.title = "Title " + id;
    i.entry.kind = std::move(kind);
    i.entry.series = std::move(series);
    if (season) i.entry.season = *season;
    if (episode) i.entry.episode = *episode;
    i.streamURL = "http://127.0.0.1:9/stream/" + id;
    return i;
}

// The key comes from ProgressPolicy::key on the item's own peer and id, so a record stored under
// it in a watchState is found again for that same item. Two peers' items with the same id
// therefore need separate records.
PlaybackProgress rec(const UnifiedItem& i, double position, double duration, bool finished = false) {
    return {ProgressPolicy::key(i.peer, i.entry.id), i.peer, i.entry.id, i.entry.title, i.entry.kind,
            position, duration, 1, finished};
}

class TilesTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends SetUp and keeps the test body from running. The names set up the
    // two special peers used in the tables: "Dropbox" is a cloud peer and "Den" is this machine's
    // own; "Study" is neither.
    void SetUp() override {
        ASSERT_TRUE(test::WmDisplay::shared().up());
        shell.model.setCloudPeerNames({"Dropbox"});
        shell.myPeerName = std::string("Den");
    }
    // Declared ahead of `shell`, which takes it in its constructor: members are built in this
    // order and destroyed in reverse.
    test::RecordedShellActions shellActions;
    ShellState shell{shellActions};
};

TEST_F(TilesTest, ItemTileLooksByProgress) {
    const Palette& pal = Palette::light();
    // One row is one tile: the inputs first, then what is expected of it.
    struct Row {
        const char* what;
        std::string peer;
        std::optional<PlaybackProgress> progress;  // of an item "m" of `peer`
        int barFill;                               // pixels of progressFill at the foot; 0 without a bar
        bool badge, cloud;
        std::string caption;
        std::vector<std::string> menu;
        std::string label;
    };
    auto item = [](const std::string& peer) { return makeItem(peer, "m"); };
    // "|" marks the break between two menu sections in the list that menuLabels returns.
    const std::vector<std::string> playMenu{"Play", "|", "Mark as watched"};
    // The bar is the watched share of 168 pixels: 1800 of 3600 gives 84, 600 of 3600 gives 28. A
    // started item shows at least 2, since 10 of 3600 would be under half a pixel, and 3700 of
    // 3600 stops at 168. Resume is offered from 15 seconds on, but not past the end. The
    // percentage is cut, not rounded: 600 of 3600 is 16.67 and reads 16. A zero duration gives no
    // bar and 0 percent, and a finished record drops the bar for the badge. The cloud symbol gives
    // way once there is progress to tell.
    const std::vector<Row> rows = {
        {"no progress, mine", "Den", std::nullopt, 0, false, false, "Your library", playMenu, "Title m, your library"},
        {"10 of 3600", "Study", rec(item("Study"), 10, 3600), 2, false, false, "1 hr left", playMenu,
         "Title m, from Study, 0 percent watched"},
        {"exactly 15", "Study", rec(item("Study"), 15, 3600), 2, false, false, "1 hr left",
         {"Resume", "Play from the beginning", "|", "Mark as watched"}, "Title m, from Study, 0 percent watched"},
        {"half", "Study", rec(item("Study"), 1800, 3600), 84, false, false, "30 min left",
         {"Resume", "Play from the beginning", "|", "Mark as watched"}, "Title m, from Study, 50 percent watched"},
        {"past the end", "Study", rec(item("Study"), 3700, 3600), 168, false, false, "Almost done", playMenu,
         "Title m, from Study, 100 percent watched"},
        {"duration 0", "Study", rec(item("Study"), 40, 0), 0, false, false, "Study", playMenu,
         "Title m, from Study, 0 percent watched"},
        {"finished", "Study", rec(item("Study"), 3500, 3600, true), 0, true, false, "Study",
         {"Play", "|", "Mark as unwatched"}, "Title m, from Study, watched"},
        {"cloud, idle", "Dropbox", std::nullopt, 0, false, true, "Dropbox", playMenu, "Title m, from Dropbox"},
        {"cloud, in progress", "Dropbox", rec(item("Dropbox"), 600, 3600), 28, false, false, "50 min left",
         {"Resume", "Play from the beginning", "|", "Mark as watched"}, "Title m, from Dropbox, 16 percent watched"},
    };
    test::TileWindow win(pal);
    std::vector<std::unique_ptr<ItemTile>> tiles;
    for (const auto& r : rows) {
        // The progress pointer refers into `rows`, which is const and declared before the tiles,
        // so it stays valid for as long as they live.
        tiles.push_back(std::make_unique<ItemTile>(shell, nullptr, item(r.peer), pal, r.peer == "Den",
                                                   r.progress ? &*r.progress : nullptr, std::nullopt));
        win.add(*tiles.back(), 168);
    }
    // Nine tiles in one row at 186 each, which is the 168 of the tile and 18 more, plus 36: 1710
    // wide.
    win.window.set_default_size(9 * 186 + 36, 420);
    ASSERT_TRUE(win.shown());
    test::render(win.window, test::shots() / "item-tiles.png");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        ItemTile& t = *tiles[i];
        SCOPED_TRACE(r.what);
        EXPECT_EQ(t.captionLabel().get_text().raw(), r.caption);
        EXPECT_EQ(t.cloudShown(), r.cloud);
        EXPECT_EQ(test::menuLabels(t.menuModel()), r.menu);
        EXPECT_EQ(test::accessibleLabelMismatch(t, r.label), "");
        auto px = test::render(t.artwork());
        ASSERT_EQ(px.width, 168);
        ASSERT_EQ(px.height, 252) << "a video without a fixed ratio is 2:3";
        if (r.barFill == 0) {
            EXPECT_FALSE(px.near(0, px.height - 2, pal.progressTrack)) << "no bar";
        } else {
            // The bar is read along one pixel row, the second from the bottom. The tolerance of 1
            // allows for a rounded or blended end of the fill.
            EXPECT_NEAR(px.runOf(px.height - 2, pal.progressFill), r.barFill, 1);
            // The last column shows the track unless the fill spans the whole width, so this also
            // proves that a partial bar has its track drawn to the edge.
            EXPECT_TRUE(px.near(px.width - 1, px.height - 2, r.barFill >= 168 ? pal.progressFill : pal.progressTrack));
        }
        // The check's disc stands 6 in from the top-trailing corner.
        EXPECT_EQ(px.near(px.width - 14, 19, pal.progressTrack, 10), r.badge);
        // The same height is expected in every row, whatever the caption, bar or badge.
        EXPECT_EQ(t.titleLabel().get_height(), LibraryTile::titleBand);
    }
}

// A grid binds tiles again as rows scroll in: no title or caption changes a
// tile's size, and each text is still drawn in its place.
TEST_F(TilesTest, TextsNeverResizeTheTile) {
    // The two tiles are opposites: a one-letter title with a plain caption, and a title too long
    // for the band with a cloud symbol beside its caption. Equal heights here mean that neither
    // text takes part in the tile's size.
    test::TileWindow win;
    auto shortItem = makeItem("Den", "s");
    shortItem.entry.title = "A";
    auto longItem = makeItem("Dropbox", "l");  // a cloud caption with its symbol
    longItem.entry.title = "A title long enough to need three lines or more in a tile of this width";
    ItemTile a(shell, nullptr, shortItem, Palette::light(), true, nullptr, std::nullopt);
    ItemTile b(shell, nullptr, longItem, Palette::light(), false, nullptr, std::nullopt);
    win.add(a);
    win.add(b);
    ASSERT_TRUE(win.shown());
    ASSERT_TRUE(b.cloudShown());
    const int height = a.get_height();
    EXPECT_EQ(b.get_height(), height);
    EXPECT_EQ(b.titleLabel().get_height(), LibraryTile::titleBand);
    // The caption row stands under the title band, the whole width of the tile.
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), captionAt{};
    ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(a.captionLabel().gobj()), GTK_WIDGET(a.gobj()), &origin, &captionAt));
    // Counted from the top of the tile: 252 of artwork, a gap, the title band, and a second gap.
    EXPECT_EQ(int(captionAt.y), 252 + 2 * LibraryTile::rowSpacing + LibraryTile::titleBand);
    EXPECT_EQ(a.captionLabel().get_width(), 168);
    EXPECT_LT(b.captionLabel().get_width(), 168) << "the cloud symbol comes first";

    // The shown tile is bound again to the other item, turning from an own item into a cloud one,
    // as happens to a tile reused by a grid.
    a.show(longItem, Palette::light(), false, nullptr, std::nullopt);
    // Layout runs with the frames, so the height read before them could still be the old one.
    ASSERT_TRUE(win.frames());
    EXPECT_EQ(a.get_height(), height);
    // Both lines of the band hold text: dark pixels in its upper and lower halves.
    auto px = test::render(a, test::shots() / "tile-long-title.png");
    // Rows run from `top` up to but not including `bottom`. A pixel counts as ink when its
    // channels average below 128. The alpha test is needed because a fully transparent pixel has
    // channels of 0 and would otherwise pass as black.
    auto inked = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < px.width; ++x)
                if (auto p = px.at(x, y); p.a > 0 && p.r + p.g + p.b < 3 * 128) return true;
        return false;
    };
    // The title band starts below the 252 of artwork and one gap; its halves are tested apart, so
    // a title drawn on a single line would fail.
    const int band = 252 + LibraryTile::rowSpacing;
    EXPECT_TRUE(inked(band, band + LibraryTile::titleBand / 2));
    EXPECT_TRUE(inked(band + LibraryTile::titleBand / 2, band + LibraryTile::titleBand));
    EXPECT_TRUE(inked(band + LibraryTile::titleBand + LibraryTile::rowSpacing, px.height)) << "the caption";
}

TEST_F(TilesTest, ArtworkShapeFollowsTheFixedRatioElseTheKind) {
    struct Row {
        std::string kind;
        std::optional<double> ratio;
        int height;
        std::string glyph;
    };
    // The ratio is width over height: 168 / (2/3) is 252 and 168 / 1.0 is 168. The audio row with
    // 2/3 and the video row with 1.0 show that a fixed ratio overrides the kind's shape yet leaves
    // the kind's glyph alone.
    const std::vector<Row> rows = {{"video", std::nullopt, 252, "film"},
                                   {"audio", std::nullopt, 168, "music.note"},
                                   {"audio", 2.0 / 3.0, 252, "music.note"},
                                   {"video", 1.0, 168, "film"}};
    test::TileWindow win(Palette::dark());
    std::vector<std::unique_ptr<ItemTile>> tiles;
    for (const auto& r : rows) {
        tiles.push_back(std::make_unique<ItemTile>(shell, nullptr, makeItem("Den", "x", r.kind), Palette::dark(), true,
                                                   nullptr, r.ratio));
        win.add(*tiles.back());
    }
    ASSERT_TRUE(win.shown());
    test::render(win.window, test::shots() / "tile-shapes-dark.png");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(tiles[i]->artwork().get_height(), rows[i].height) << i;
        EXPECT_EQ(tiles[i]->look().glyph, rows[i].glyph);
        // The glyph is drawn in textSecondary at the block's centre on `surface`.
        auto px = test::render(tiles[i]->artwork());
        // A point 3 pixels in from the left edge at mid height lies clear of the glyph, so it must
        // be plain surface.
        EXPECT_TRUE(px.near(3, px.height / 2, Palette::dark().surface));
        // Searches the 27 by 27 square around the centre and stops at the first pixel that differs
        // from the surface by more than 20, so it asks for some ink without fixing the glyph's
        // exact outline.
        bool glyphInk = false;
        for (int dx = -13; dx <= 13 && !glyphInk; ++dx)
            for (int dy = -13; dy <= 13 && !glyphInk; ++dy)
                glyphInk = !px.near(px.width / 2 + dx, px.height / 2 + dy, Palette::dark().surface, 20);
        EXPECT_TRUE(glyphInk) << "the glyph shows without artwork";
    }
}

TEST_F(TilesTest, ClickAndMenuItemsCallTheShell) {
    auto m = makeItem("Study", "m");
    auto p = rec(m, 100, 3600);
    // Set before the tile is built, because `shell.progress(m)` looks the record up here. At 100
    // seconds it is past the 15 that Resume needs.
    shell.watchState = ShellState::WatchState{{p.key, p}};
    test::TileWindow win;
    ItemTile tile(shell, nullptr, m, Palette::light(), false, shell.progress(m), std::nullopt);
    win.add(tile);
    ASSERT_TRUE(win.shown());

    g_signal_emit_by_name(tile.gobj(), "clicked");  // the click
    ASSERT_TRUE(shell.nowPlaying.get());
    EXPECT_EQ(shell.nowPlaying.get()->entry.id, "m");
    // A plain click resumes at the recorded position; the action below then has to bring the start
    // back from 100 to 0.
    EXPECT_EQ(shell.startAt.get(), 100);
    // Activation returns false when the widget has no action of that name, so the expectation also
    // checks that the "tile." group is attached.
    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(tile.gobj()), "tile.playFromStart", nullptr));
    EXPECT_EQ(shell.startAt.get(), 0);

    // The marks reach the shell state's actions, with the tile's item.
    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(tile.gobj()), "tile.markWatched", nullptr));
    // Both marks are activated in turn although the menu offers just one at a time. The recorder
    // keeps the order and the item id of each call.
    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(tile.gobj()), "tile.markUnwatched", nullptr));
    EXPECT_EQ(shellActions.asked, (std::vector<std::string>{"watched m", "unwatched m"}));

    // The menu opens as a popover over the model.
    tile.popupMenu();
    ASSERT_TRUE(win.frames());
    // The record is still the unfinished one at 100 seconds, so the menu is still the resuming one
    // after both marks.
    EXPECT_EQ(test::menuLabels(tile.menuModel()),
              (std::vector<std::string>{"Resume", "Play from the beginning", "|", "Mark as watched"}));
}

// Episodes are e1, e2 and so on, all in season 1. With `numbers` false, season and episode stay
// unset, so a tile has no S01E02 style name to show.
Show makeShow(const std::string& peer, int episodes, bool numbers = true) {
    Show s{peer, "The Bear", {}};
    for (int e = 1; e <= episodes; ++e)
        s.episodes.push_back(numbers ? makeItem(peer, "e" + std::to_string(e), "video", "The Bear", 1, e)
                                     : makeItem(peer, "e" + std::to_string(e), "video", "The Bear"));
    return s;
}

TEST_F(TilesTest, SeriesTileLooksByFinishedEpisodes) {
    const Palette& pal = Palette::light();
    struct Row {
        const char* what;
        Show show;
        bool mine;
        std::vector<std::pair<int, PlaybackProgress>> progress;  // episode number (1-based) and record
        std::string caption;
        int barFill;
        std::vector<std::string> menu;
        std::string label;
        std::string next;  // entry id played by a click
    };
    // `n` counts from 1, hence the `n - 1`. The record stands at 10 of 1000 but is flagged
    // finished, so a tile that went by position instead of the flag would fail the rows.
    auto fin = [](const Show& s, int n) { return std::make_pair(n, rec(s.episodes[n - 1], 10, 1000, true)); };
    Show eight = makeShow("Study", 8), two00 = makeShow("Den", 200), bare = makeShow("Den", 3, false);
    Show dropbox = makeShow("Dropbox", 3);
    // The fill is the finished share of the episodes: 2 of 8 gives 42 of 168, 1 of 3 gives 56, and
    // 1 of 200 would be 0.84 but is drawn as 2. A half-watched third episode changes nothing: no
    // bar, and a click still plays e1. Once all are finished, a click starts again at e1. Without
    // episode numbers the next one is still found, e2, but the caption falls back to the count and
    // the menu says just "Play".
    std::vector<Row> rows = {
        {"nothing watched, another's", eight, false, {}, "Study", 0, {"Play S01E01"}, "The Bear, 8 episodes", "e1"},
        {"2 of 8", eight, false, {fin(eight, 1), fin(eight, 2)}, "Next: S01E03", 42,
         {"Play S01E03", "Play from the beginning"}, "The Bear, 8 episodes", "e3"},
        {"all of 8", eight, false, {fin(eight, 1), fin(eight, 2), fin(eight, 3), fin(eight, 4), fin(eight, 5),
                                    fin(eight, 6), fin(eight, 7), fin(eight, 8)},
         "Watched \u00b7 8 episodes", 168, {"Play S01E01"}, "The Bear, 8 episodes, watched", "e1"},
        {"1 of 200", two00, true, {fin(two00, 1)}, "Next: S01E02", 2, {"Play S01E02", "Play from the beginning"},
         "The Bear, 200 episodes", "e2"},
        {"third half watched", eight, true, {{3, rec(eight.episodes[2], 500, 1000)}}, "8 episodes", 0,
         {"Play S01E01"}, "The Bear, 8 episodes", "e1"},
        {"no numbers, one finished", bare, true, {fin(bare, 1)}, "3 episodes", 56,
         {"Play", "Play from the beginning"}, "The Bear, 3 episodes", "e2"},
        {"cloud", dropbox, false, {}, "Dropbox", 0, {"Play S01E01"}, "The Bear, 3 episodes", "e1"},
    };
    test::TileWindow win(pal);
    win.window.set_default_size(7 * 186 + 36, 420);
    std::vector<std::unique_ptr<ShowTile>> tiles;
    // Every row's records at once would mix the rows that share a show: give each its own shell.
    test::RecordedShellActions tileActions;
    // Declared before `rows` is walked and after `tiles`, with each state held by pointer so that
    // its address stays the same as the vector grows and the tiles' references hold.
    std::vector<std::unique_ptr<ShellState>> shells;
    for (const auto& r : rows) {
        shells.push_back(std::make_unique<ShellState>(tileActions));
        shells.back()->model.setCloudPeerNames({"Dropbox"});
        // Collects the row's records under their own keys; the episode number in the pair is not
        // needed for the lookup. The state is filled before the tile is built, so its first look
        // already counts them.
        ShellState::WatchState own;
        for (const auto& [n, p] : r.progress) own[p.key] = p;
        shells.back()->watchState = own;
        tiles.push_back(std::make_unique<ShowTile>(*shells.back(), nullptr, r.show, pal, r.mine, std::nullopt));
        win.add(*tiles.back());
    }
    ASSERT_TRUE(win.shown());
    test::render(win.window, test::shots() / "series-tiles.png");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        ShowTile& t = *tiles[i];
        SCOPED_TRACE(r.what);
        EXPECT_EQ(t.captionLabel().get_text().raw(), r.caption);
        EXPECT_EQ(t.cloudShown(), r.show.peer == "Dropbox" && !r.mine);
        EXPECT_EQ(test::menuLabels(t.menuModel()), std::vector<std::string>(r.menu));
        EXPECT_EQ(test::accessibleLabelMismatch(t, r.label), "");
        auto px = test::render(t.artwork());
        // Fill is looked for at the left edge, where a bar of any length would begin.
        if (r.barFill == 0)
            EXPECT_FALSE(px.near(0, px.height - 2, pal.progressFill));
        else
            EXPECT_NEAR(px.runOf(px.height - 2, pal.progressFill), r.barFill, 1);
        // The count badge: black at 0.72 over the surface, 6 in from the top-trailing corner.
        auto badge = px.at(px.width - 6 - 2, 6 + 2);
        // Black at 0.72 leaves 0.28 of what lies beneath, about 71 even over pure white, so an
        // average below 90 tells the badge from a light surface.
        EXPECT_LT(badge.r + badge.g + badge.b, 3 * 90);
        g_signal_emit_by_name(t.gobj(), "clicked");
        ASSERT_TRUE(shells[i]->nowPlaying.get());
        EXPECT_EQ(shells[i]->nowPlaying.get()->entry.id, r.next);
        // Every click on a series starts its episode at 0, also in the row whose third episode has
        // a position of 500.
        EXPECT_EQ(shells[i]->startAt.get(), 0);
    }
    // "Play from the beginning" starts the first episode from 0.
    gtk_widget_activate_action(GTK_WIDGET(tiles[1]->gobj()), "tile.playFromStart", nullptr);
    // This tile's next episode is e3, so e1 shows that the action goes to the first episode and
    // not to the next.
    EXPECT_EQ(shells[1]->nowPlaying.get()->entry.id, "e1");
}

// Here the progress arrives after the tile is on screen, unlike in the table above, so the tile
// has to notice the change itself.
TEST_F(TilesTest, SeriesTileFollowsThePublishedProgress) {
    Show s = makeShow("Den", 4);
    test::TileWindow win;
    ShowTile tile(shell, nullptr, s, Palette::light(), true, 1.0);
    win.add(tile);
    ASSERT_TRUE(win.shown());
    EXPECT_EQ(tile.artwork().get_height(), 168) << "a fixed ratio of 1 is square";
    EXPECT_EQ(tile.captionLabel().get_text().raw(), "4 episodes");
    auto p = rec(s.episodes[0], 10, 1000, true);
    shell.watchState = ShellState::WatchState{{p.key, p}};
    // The new caption is waited for on the main queue, since the update need not have happened by
    // the time the assignment returns. One finished episode of four moves the caption from the
    // count to the next episode and brings up the bar.
    ASSERT_TRUE(MainQueue::runUntil([&] { return tile.captionLabel().get_text().raw() == "Next: S01E02"; }, 30));
    EXPECT_TRUE(tile.look().bar);
}

TEST_F(TilesTest, EmptyShowDoesNothing) {
    test::TileWindow win;
    // With no episodes there is no first or next one to pick, so the click must leave `nowPlaying`
    // unset and the menu must have no items, while the caption still gives the count.
    ShowTile tile(shell, nullptr, Show{"Den", "Nothing", {}}, Palette::light(), true, std::nullopt);
    win.add(tile);
    ASSERT_TRUE(win.shown());
    g_signal_emit_by_name(tile.gobj(), "clicked");
    EXPECT_FALSE(shell.nowPlaying.get());
    EXPECT_TRUE(test::menuLabels(tile.menuModel()).empty());
    EXPECT_EQ(tile.captionLabel().get_text().raw(), "0 episodes");
}

}  // namespace
}  // namespace orlen
