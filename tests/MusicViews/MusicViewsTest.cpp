// The music views under Xvfb over a music state of the test's own (40
// fixture albums) linked to a shell state: the home's search, count and
// "Shuffle all", the grid's columns from its allocation, the tiles' play
// control (by the queue and under the real pointer), the artist list, the
// album page and its rows, and the transport with its keys through XTEST.
#include <algorithm>

#include <gtest/gtest.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/window.h>

#include "Library/LibraryFixture.hpp"
#include "Library/PanePieces.hpp"
#include "MediaShell/ArtworkLoader.hpp"
#include "MediaShell/Pluralize.hpp"
#include "MusicViews/MusicHome.hpp"
#include "MusicViews/MusicRules.hpp"
#include "MusicViews/MusicTransport.hpp"
#include "MusicViewsSnapshot/MusicViewsSnapshot.hpp"
#include "Platform/HttpClient.hpp"
#include "support/LoopWaits.hpp"
#include "support/PointerMoves.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/RecordedShellActions.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

using test::drainMainLoop;
using test::waitFor;
using test::waitFrames;

class MusicViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::WmDisplay::shared().up());
        shell.model.setCloudPeerNames({"Dropbox"});
        shell.mode = ShellState::Mode::music;
        music.setAlbums(MusicViewsSnapshot::fixtureAlbums(40));
        music.link(&shell);
        window.set_decorated(false);
    }
    void TearDown() override {
        window.unset_child();
        window.set_visible(false);
        music.link(nullptr);
    }
    // Puts `w` in the window `width` wide and shows it.
    bool show(Gtk::Widget& w, int width = 900, int height = 700) {
        window.set_default_size(width, height);
        window.set_child(w);
        window.set_visible(true);
        return settle();
    }
    // The states' coalesced changes delivered and drawn.
    bool settle() { return drainMainLoop() && waitFrames(GTK_WIDGET(window.gobj()), 3) && drainMainLoop(); }
    const AlbumGroup& album(const std::string& title) {
        for (const auto& a : music.albums.get())
            if (a.title() == title) return a;
        throw std::runtime_error("no album " + title);
    }
    void click(Gtk::Widget& w) { g_signal_emit_by_name(w.gobj(), "clicked"); }

    test::RecordedShellActions actions;
    ShellState shell{actions};
    MusicState music;
    Gtk::Window window;
};

TEST_F(MusicViewsTest, SearchCountAndShuffleAll) {
    MusicHome home(shell, music, Palette::light(), nullptr);
    ASSERT_TRUE(show(home));
    EXPECT_EQ(home.countLabel().get_text().raw(), "40 albums");
    EXPECT_FALSE(home.progressRow().get_visible());
    // Its text is a child of its box: the button carries it as its name.
    EXPECT_EQ(test::accessibleLabelMismatch(home.shuffleAllButton(), "Shuffle all"), "");

    struct Case {
        std::string search;
        std::string count;
        bool shuffles;
    };
    for (const auto& c : {Case{"  lanterns   northern ", "1 album", true}, Case{"cafe", "1 album", true},
                          Case{"aurora", "1 album", true}, Case{"nothing like it", "0 albums", false},
                          Case{std::string(10000, ' '), "40 albums", true}}) {
        SCOPED_TRACE(c.search.substr(0, 30));
        shell.search = c.search;
        ASSERT_TRUE(settle());
        EXPECT_EQ(home.countLabel().get_text().raw(), c.count);
        EXPECT_EQ(home.shuffleAllButton().get_sensitive(), c.shuffles);
        EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(home.grid()->get_model()->gobj())), home.filteredAlbums().size());
    }

    // "Shuffle all" plays the kept albums' tracks, the first album's first
    // track first, shuffled; also from the artists view, whose count is of
    // every artist.
    shell.search = std::string("cafe");
    music.view = MusicState::MusicView::artists;
    ASSERT_TRUE(settle());
    EXPECT_EQ(home.countLabel().get_text().raw(), Pluralize::artists(std::int64_t(music.artists.get().size())));
    ASSERT_NE(home.artistList(), nullptr);
    EXPECT_EQ(home.artistList()->artists().size(), 1u);
    click(home.shuffleAllButton());
    EXPECT_TRUE(music.shuffle.get());
    ASSERT_TRUE(music.current());
    EXPECT_EQ(music.current()->id(), album("Soleil de minuit").tracks().front().id());
    EXPECT_EQ(music.queue.get().size(), album("Soleil de minuit").tracks().size());
    EXPECT_TRUE(shell.isPlaying.get());

    // The progress line with its spinner and tooltip.
    music.progressLine = MusicState::readingTagsLine("3", "9");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(home.progressRow().get_visible());
    EXPECT_EQ(home.progressLabel().get_text().raw(), "Reading tags, 3 of 9");
    EXPECT_EQ(home.progressRow().get_tooltip_text().raw(),
              "Album names and covers come from each file's own tags, read a few kilobytes at a time straight from "
              "Dropbox. Until a file is read, its folder names stand in.");

    // The switch writes the view.
    click(home.albumsButton());
    ASSERT_TRUE(settle());
    EXPECT_EQ(music.view.get(), MusicState::MusicView::albums);
    EXPECT_EQ(home.artistList(), nullptr);
}

TEST_F(MusicViewsTest, GridColumnsFollowTheAllocation) {
    // The grid stands 18 in from both sides of the home.
    struct Case {
        int grid;
        unsigned columns;
    };
    music.setAlbums(MusicViewsSnapshot::fixtureAlbums(600, 2));
    for (const auto& c : {Case{720, 3}, Case{726, 4}, Case{760, 4}, Case{100, 1}}) {
        SCOPED_TRACE(c.grid);
        Gtk::Window own;
        own.set_decorated(false);
        MusicHome home(shell, music, Palette::light(), nullptr);
        own.set_default_size(c.grid + 36, 600);
        own.set_child(home);
        own.set_visible(true);
        ASSERT_TRUE(waitFrames(GTK_WIDGET(own.gobj()), 3));
        ASSERT_TRUE(drainMainLoop());
        ASSERT_TRUE(waitFrames(GTK_WIDGET(own.gobj()), 3));
        EXPECT_EQ(home.grid()->get_max_columns(), c.columns);
        auto tiles = home.tiles();
        ASSERT_FALSE(tiles.empty());
        const double expected = AlbumGridColumns::width(c.grid, int(c.columns));
        if (c.grid >= 168) { EXPECT_NEAR(tiles[0]->get_width(), expected, 1.0); }
        // Only the rows near the screen are built (GTK keeps some 30 rows).
        EXPECT_LT(tiles.size(), 200u);
        own.unset_child();
    }
}

TEST_F(MusicViewsTest, PlacesInViewDrawTheirTilesInTheFirstFrameAndTheRestFollow) {
    // GTK keeps some 30 rows of places; the first frame draws real tiles in
    // every place in view while most places far off screen still wait, and
    // those make theirs over the next frames. A waiting place keeps the
    // height its tile then takes, so no row moves when the tiles come.
    music.setAlbums(MusicViewsSnapshot::fixtureAlbums(600, 2));
    MusicHome home(shell, music, Palette::light(), nullptr);
    window.set_default_size(796, 600);
    window.set_child(home);
    window.set_visible(true);
    struct FirstFrame {
        MusicHome* home;
        std::size_t places = 0, made = 0, inView = 0, inViewMade = 0;
        bool seen = false;
    } first{&home};
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    ASSERT_NE(clock, nullptr);
    const gulong id = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](FirstFrame* f) {
                                                   if (f->seen) return;
                                                   Gtk::Widget* grid = f->home->grid();
                                                   if (!grid->get_mapped() || grid->get_height() <= 0) return;
                                                   f->seen = true;
                                                   f->made = f->home->tilesMade();
                                                   for (auto* c = grid->get_first_child(); c; c = c->get_next_sibling()) {
                                                       if (!c->get_visible()) continue;
                                                       ++f->places;
                                                       graphene_rect_t b;
                                                       if (!gtk_widget_compute_bounds(c->gobj(), grid->gobj(), &b) ||
                                                           b.size.height <= 0 || b.origin.y > float(grid->get_height()))
                                                           continue;
                                                       ++f->inView;
                                                       // The place's child is its tile once made.
                                                       if (c->get_first_child() && c->get_first_child()->get_first_child())
                                                           ++f->inViewMade;
                                                   }
                                               }),
                                               &first);
    ASSERT_TRUE(waitFor([&] { return first.seen; }));
    g_signal_handler_disconnect(clock, id);
    EXPECT_GT(first.inView, 0u);
    EXPECT_EQ(first.inViewMade, first.inView);
    EXPECT_LT(first.made, first.places / 2);

    // The rest follow, frame after frame; a tile measures as its place did
    // before it came, so no row moves when it comes.
    ASSERT_TRUE(waitFor([&] { return home.tilesMade() == first.places; }));
    auto* tile = home.tileAt(0);
    ASSERT_NE(tile, nullptr);
    int minimum = 0, natural = 0, b0 = 0, b1 = 0;
    for (const int width : {-1, 120, tile->get_width()}) {
        SCOPED_TRACE(width);
        tile->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, b0, b1);
        EXPECT_EQ(natural, AlbumTile::expectedHeight(width, home.grid()->get_pango_context()));
    }
    window.unset_child();
}

TEST_F(MusicViewsTest, TheCurrentAlbumsControlShowsWithoutHover) {
    MusicHome home(shell, music, Palette::light(), nullptr);
    ASSERT_TRUE(show(home));
    for (auto* tile : home.tiles()) {
        EXPECT_EQ(tile->playControl(), nullptr) << tile->albumID();
        EXPECT_TRUE(tile->artwork().showsGlyph());  // no cover: the note glyph on the surface
    }

    const auto& northern = album("Northern Lights");
    music.play(northern, northern.tracks()[4]);
    shell.isPlaying = false;  // paused: the mark stays
    ASSERT_TRUE(settle());
    int playing = 0;
    for (auto* tile : home.tiles()) {
        if (!tile->isPlaying()) {
            EXPECT_EQ(tile->playControl(), nullptr);
            continue;
        }
        ++playing;
        EXPECT_EQ(tile->albumID(), northern.id());
        ASSERT_NE(tile->playControl(), nullptr);
        EXPECT_EQ(tile->controlSymbol(), "speaker.wave.2.fill");
        EXPECT_EQ(test::accessibleLabelMismatch(*tile->playControl(), "Playing"), "");
        EXPECT_EQ(test::accessibleLabelMismatch(tile->openButton(), "Northern Lights, The Lanterns, 17 tracks"), "");
        // Pressing "Playing" restarts the album from its first track.
        click(*tile->playControl());
        EXPECT_EQ(music.current()->id(), northern.tracks().front().id());
        // A click on the tile opens its page.
        click(tile->openButton());
        EXPECT_EQ(music.openAlbum.get()->id(), northern.id());
    }
    EXPECT_EQ(playing, 1);
}

TEST_F(MusicViewsTest, TheControlFollowsThePointer) {
    MusicHome home(shell, music, Palette::light(), nullptr);
    ASSERT_TRUE(show(home));
    auto tiles = home.tiles();
    ASSERT_GE(tiles.size(), 2u);
    AlbumTile* first = home.tileAt(0);
    AlbumTile* second = home.tileAt(1);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->hover());
    test::pointTo(window, first->openButton());
    ASSERT_TRUE(waitFor([&] { return first->hover(); }));
    ASSERT_NE(first->playControl(), nullptr);
    EXPECT_EQ(first->controlSymbol(), "play.fill");
    EXPECT_EQ(test::accessibleLabelMismatch(*first->playControl(), "Play " + music.albums.get()[0].title()), "");
    test::pointTo(window, second->openButton());
    ASSERT_TRUE(waitFor([&] { return second->hover() && !first->hover(); }));
    EXPECT_EQ(first->playControl(), nullptr);
    ASSERT_NE(second->playControl(), nullptr);
    // The control plays the album under the pointer.
    test::pointTo(window, *second->playControl(), "click 1");
    ASSERT_TRUE(waitFor([&] { return music.current().has_value() || music.openAlbum.get().has_value(); }));
    EXPECT_FALSE(music.openAlbum.get());
    ASSERT_TRUE(music.current());
    EXPECT_EQ(music.current()->id(), music.albums.get()[1].tracks().front().id());
}

TEST_F(MusicViewsTest, TileLinesAreCutAtTheTileWidth) {
    // The tile draws its title and artist itself: each one line cut with an
    // ellipsis at the tile's width, whatever its length, so a row of tiles
    // keeps one height; the texts follow a rebind and the palette.
    auto albums = MusicViewsSnapshot::fixtureAlbums(8);
    const auto& base = albums[0];
    struct Case {
        std::string title, artist;
        bool cut;
    };
    const std::vector<Case> cases{{"Short", "Someone", false},
                                  {std::string(2000, 'W'), "Someone", true},
                                  {"Café Solaire", std::string(300, 'x') + " y", true},
                                  {"", "", false}};
    std::vector<AlbumGroup> own;
    for (std::size_t i = 0; i < cases.size(); ++i)
        own.emplace_back("t" + std::to_string(i), cases[i].title, cases[i].artist, 2001, std::nullopt, "Dropbox",
                         base.tracks(), false);
    music.setAlbums(own);
    MusicHome home(shell, music, Palette::dark(), nullptr);
    ASSERT_TRUE(show(home));
    std::optional<int> height;
    auto tiles = home.tiles();
    ASSERT_EQ(tiles.size(), cases.size());
    for (AlbumTile* tile : tiles) {
        SCOPED_TRACE(tile->albumID());
        const std::size_t i = std::stoul(tile->albumID().substr(1));
        ASSERT_LT(i, cases.size());
        auto title = tile->titleLayout(), artist = tile->artistLayout();
        EXPECT_EQ(title->get_text().raw(), cases[i].title);
        EXPECT_EQ(artist->get_text().raw(), cases[i].artist);
        const int width = tile->openButton().get_width();
        EXPECT_GE(width, 168);
        for (const auto& line : {title, artist}) {
            EXPECT_EQ(line->get_line_count(), 1);
            int w = 0, h = 0;
            line->get_pixel_size(w, h);
            EXPECT_LE(w, width);
            EXPECT_GT(h, 0);
        }
        EXPECT_EQ(title->is_ellipsized() || artist->is_ellipsized(), cases[i].cut);
        // The cover is square and the lines stand below it.
        EXPECT_EQ(tile->artwork().width(), width);
        EXPECT_EQ(tile->artwork().height(), width);
        EXPECT_GT(tile->openButton().get_height(), width + 2 * AlbumTile::lineSpacing);
        if (!height) height = tile->get_height();
        EXPECT_EQ(tile->get_height(), *height);
    }
    // The dark palette's colours are the lines' own.
    auto* tile = tiles.front();
    ASSERT_NE(tile, nullptr);
    char* listed = pango_attr_list_to_string(tile->titleLayout()->get_attributes().gobj());
    const std::string attrs = listed ? listed : "";
    g_free(listed);
    EXPECT_NE(attrs.find("foreground"), std::string::npos) << attrs;
    const auto c = Palette::dark().textPrimary;
    char hex[16];
    std::snprintf(hex, sizeof hex, "#%04x%04x%04x", unsigned(guint16(c.r * 65535)), unsigned(guint16(c.g * 65535)),
                  unsigned(guint16(c.b * 65535)));
    EXPECT_NE(attrs.find(hex), std::string::npos) << attrs;
}

TEST_F(MusicViewsTest, ATilesButtonDrawsItsCoverThePlaceholderUntilThePictureLoads) {
    // The tile's button draws the cover itself: the surface with the note
    // glyph for an album without a picture (and while one loads), the picture
    // cover-filled over the square once the loader brings it; the lines below.
    auto dir = test::freshFolder("music-covers");
    const auto png = dir / "cover.png";
    const RGB red(0xd02010);
    auto pixbuf = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, false, 8, 48, 64);
    pixbuf->fill(0xd02010ffu);
    pixbuf->save(png.string(), "png");
    const auto base = MusicViewsSnapshot::fixtureAlbums(2);
    music.setAlbums({AlbumGroup("covered", "Covered", "Someone", 2001, "file://" + png.string(), "Dropbox",
                                base[0].tracks(), false),
                     AlbumGroup("bare", "Bare", "Someone", 2001, std::nullopt, "Dropbox", base[1].tracks(), false)});
    HttpClient http;
    ArtworkLoader loader(http);
    MusicHome home(shell, music, Palette::light(), &loader);
    ASSERT_TRUE(show(home));
    AlbumTile *covered = nullptr, *bare = nullptr;
    for (auto* tile : home.tiles()) (tile->albumID() == "covered" ? covered : bare) = tile;
    ASSERT_TRUE(covered && bare);
    ASSERT_TRUE(waitFor([&] { return covered->artwork().showsPicture(); }));
    EXPECT_TRUE(bare->artwork().showsGlyph());
    ASSERT_TRUE(settle());
    const int side = covered->artwork().width();
    ASSERT_EQ(side, covered->openButton().get_width());
    const auto pictured = test::render(covered->openButton()), plain = test::render(bare->openButton());
    const RGB surface = Palette::light().surface;
    struct Spot {
        int x, y;
        bool glyph;  // where the note stands on a cover without its picture
    };
    for (const Spot spot : {Spot{side / 4, side / 4, false}, Spot{side / 2, side * 3 / 4, false},
                            Spot{side - 12, side - 12, false}, Spot{side / 2, side / 2, true}}) {
        SCOPED_TRACE(std::to_string(spot.x) + "," + std::to_string(spot.y));
        EXPECT_TRUE(pictured.near(spot.x, spot.y, red));
        if (!spot.glyph) {
            EXPECT_TRUE(plain.near(spot.x, spot.y, surface));
        }
    }
    // The note glyph stands in the middle of the bare cover, darker than the
    // surface; nothing but the picture in the middle of the other.
    int noted = 0, unpictured = 0;
    for (int y = side / 2 - 13; y < side / 2 + 13; ++y)
        for (int x = side / 2 - 13; x < side / 2 + 13; ++x) {
            noted += plain.near(x, y, surface) ? 0 : 1;
            unpictured += pictured.near(x, y, red) ? 0 : 1;
        }
    EXPECT_GT(noted, 26);
    EXPECT_EQ(unpictured, 0);
    // Nothing of the picture below the cover, where the lines are drawn.
    for (int y = side + 1; y < pictured.height; ++y) EXPECT_FALSE(pictured.near(side / 2, y, red)) << y;
}

TEST_F(MusicViewsTest, ACoversOutlineIsOneOutlineAllRoundTheCard) {
    // The faint outline is drawn in pieces along the card's edges: the
    // card's edge rows and columns, where the pieces meet among them, are
    // those of the card filled and outlined whole, in the same renderer, in
    // both palettes.
    for (const auto& palette : Palette::all()) {
        SCOPED_TRACE(palette == Palette::light() ? "light" : "dark");
        MusicHome home(shell, music, palette, nullptr);
        ASSERT_TRUE(show(home));
        AlbumTile* tile = home.tileAt(0);
        ASSERT_TRUE(tile);
        ASSERT_TRUE(tile->artwork().showsGlyph());
        const int side = tile->artwork().width();
        ASSERT_GT(side, 40);
        const auto drawn = test::render(tile->openButton());

        const AlbumCover::Look look;
        GtkSnapshot* s = gtk_snapshot_new();
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(side), float(side));
        GskRoundedRect rounded;
        gsk_rounded_rect_init_from_rect(&rounded, &bounds, float(look.radius));
        const float half[4] = {side / 2.0f, side / 2.0f, side / 2.0f, side / 2.0f}, one[4] = {1, 1, 1, 1};
        const GdkRGBA fill = palette.surface.gdk(), line = palette.textSecondary.gdk(0.12);
        const GdkRGBA fills[4] = {fill, fill, fill, fill}, lines[4] = {line, line, line, line};
        gtk_snapshot_append_border(s, &rounded, half, fills);
        gtk_snapshot_append_border(s, &rounded, one, lines);
        GskRenderNode* node = gtk_snapshot_free_to_node(s);
        GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(GTK_WIDGET(tile->gobj())));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
        std::vector<guchar> whole(std::size_t(side) * std::size_t(side) * 4);
        gdk_texture_download(texture, whole.data(), std::size_t(side) * 4);
        g_object_unref(texture);
        gsk_render_node_unref(node);

        const int edge = int(look.radius) + 3;  // the rounded rows and columns, and a little inside them
        int differing = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                if (x >= edge && x < side - edge && y >= edge && y < side - edge) continue;
                const guchar* a = &drawn.data[(std::size_t(y) * std::size_t(drawn.width) + std::size_t(x)) * 4];
                const guchar* b = &whole[(std::size_t(y) * std::size_t(side) + std::size_t(x)) * 4];
                if (!std::equal(a, a + 4, b)) ++differing;
            }
        EXPECT_EQ(differing, 0) << "pixels of the card's edge unlike one whole outline";
        for (const auto& [x, y] : {std::pair{side / 2, 0}, std::pair{0, side / 2}, std::pair{side - 1, side / 2},
                                   std::pair{side / 2, side - 1}})
            EXPECT_FALSE(drawn.near(x, y, palette.surface, 0)) << "no outline at " << x << "," << y;
        window.unset_child();
    }
}

TEST_F(MusicViewsTest, ATilesButtonShowsAPlainButtonsFocusRingOnlyWhileItShowsTheKeyboardFocus) {
    // Below the grid, a plain button of the theme that the ring is drawn as.
    Gtk::Box column(Gtk::Orientation::VERTICAL, 0);
    MusicHome home(shell, music, Palette::light(), nullptr);
    home.set_vexpand(true);
    Gtk::Button plain;
    makePlain(plain);
    plain.set_halign(Gtk::Align::START);
    column.append(home);
    column.append(plain);
    ASSERT_TRUE(show(column));
    AlbumTile* first = home.tileAt(0);
    AlbumTile* second = home.tileAt(1);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(settle());
    const auto unfocused = test::render(first->openButton());
    plain.set_size_request(first->openButton().get_width(), first->openButton().get_height());

    struct Step {
        const char* what;
        Gtk::Widget* focus;
        bool visible;           // whether the window shows the keyboard focus
        AlbumTile* ringed;      // the tile that shows the ring, if any
    };
    const std::vector<Step> steps{{"the first tile, focus shown", &first->openButton(), true, first},
                                  {"the second tile, focus shown", &second->openButton(), true, second},
                                  {"the second tile, focus not shown", &second->openButton(), false, nullptr},
                                  {"the first tile again, focus shown", &first->openButton(), true, first},
                                  {"the plain button, focus shown", &plain, true, nullptr}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(step.focus->grab_focus());
        window.set_focus_visible(step.visible);
        ASSERT_TRUE(settle());
        for (AlbumTile* tile : {first, second}) {
            SCOPED_TRACE(tile == first ? "first tile" : "second tile");
            Gtk::Widget* ring = tile->focusRing();
            ASSERT_EQ(ring != nullptr, tile == step.ringed);
            if (!ring) continue;
            EXPECT_EQ(ring->get_width(), tile->openButton().get_width());
            EXPECT_EQ(ring->get_height(), tile->openButton().get_height());
            EXPECT_FALSE(ring->get_can_target());
            EXPECT_FALSE(ring->get_focusable());
        }
    }
    // The ring is the theme's own ring of a plain button that has the
    // keyboard focus, pixel for pixel, and drawn over the face.
    const auto plainRing = test::render(plain);
    ASSERT_TRUE(first->openButton().grab_focus());
    window.set_focus_visible(true);
    ASSERT_TRUE(settle());
    ASSERT_NE(first->focusRing(), nullptr);
    const auto ring = test::render(*first->focusRing());
    ASSERT_EQ(ring.width, plainRing.width);
    ASSERT_EQ(ring.height, plainRing.height);
    EXPECT_TRUE(ring.data == plainRing.data);
    EXPECT_TRUE(std::any_of(ring.data.begin(), ring.data.end(), [](guchar c) { return c != 0; }))
        << "the theme drew no ring";
    EXPECT_FALSE(test::render(first->openButton()).data == unfocused.data);
    // Gone with the focus: the face draws as before it had it.
    ASSERT_TRUE(second->openButton().grab_focus());
    ASSERT_TRUE(settle());
    EXPECT_EQ(first->focusRing(), nullptr);
    EXPECT_TRUE(test::render(first->openButton()).data == unfocused.data);
}

TEST_F(MusicViewsTest, ArtistListExpandsOneArtistAtATime) {
    music.view = MusicState::MusicView::artists;
    MusicHome home(shell, music, Palette::light(), nullptr);
    ASSERT_TRUE(show(home));
    ArtistList* list = home.artistList();
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->rowButtons().size(), 3u);
    EXPECT_FALSE(list->open());
    EXPECT_TRUE(list->tiles().empty());

    click(*list->rowButtons()[0]);
    ASSERT_TRUE(settle());
    EXPECT_EQ(list->open(), list->artists()[0].id());
    EXPECT_EQ(list->tiles().size(), list->artists()[0].albums().size());
    for (auto* tile : list->tiles()) EXPECT_EQ(tile->get_width(), 150);
    click(*list->rowButtons()[1]);
    ASSERT_TRUE(settle());
    EXPECT_EQ(list->open(), list->artists()[1].id());
    EXPECT_EQ(list->tiles().size(), list->artists()[1].albums().size());
    click(*list->rowButtons()[1]);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(list->open());

    // Shown again, every artist is collapsed.
    click(*list->rowButtons()[2]);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(list->open());
    music.view = MusicState::MusicView::albums;
    ASSERT_TRUE(settle());
    music.view = MusicState::MusicView::artists;
    ASSERT_TRUE(settle());
    ASSERT_NE(home.artistList(), nullptr);
    EXPECT_FALSE(home.artistList()->open());
}

TEST_F(MusicViewsTest, TwoArtistsOfOneKeyExpandTogether) {
    auto albums = MusicViewsSnapshot::fixtureAlbums(6);
    std::vector<AlbumTrack> one{albums[5].tracks().front()};
    albums.push_back(AlbumGroup("x", "Loud", "the lanterns", 2001, std::nullopt, "Dropbox", one, false));
    music.setAlbums(albums);
    music.view = MusicState::MusicView::artists;
    MusicHome home(shell, music, Palette::light(), nullptr);
    ASSERT_TRUE(show(home));
    shell.search = std::string("lanterns");
    ASSERT_TRUE(settle());
    ArtistList* list = home.artistList();
    ASSERT_EQ(list->rowButtons().size(), 2u);
    click(*list->rowButtons()[0]);
    ASSERT_TRUE(settle());
    EXPECT_EQ(list->tiles().size(), 2u);  // one album each
}

TEST_F(MusicViewsTest, AlbumPage) {
    const auto& discs = album("Two Rooms");
    const auto& folder = album("Basement Tapes");
    music.openAlbum = discs;
    MusicHome home(shell, music, Palette::light(), nullptr);
    ASSERT_TRUE(show(home));
    AlbumPage* page = home.page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(home.grid()->get_parent(), nullptr);
    EXPECT_EQ(page->yearLabel().get_text().raw(), "\u00b7 2011");
    EXPECT_EQ(page->countLabel().get_text().raw(), "12 tracks \u00b7 from");
    EXPECT_TRUE(page->cloudShown());
    EXPECT_EQ(page->noteLabel().get_text().raw(), "");
    ASSERT_EQ(page->headings().size(), 2u);
    EXPECT_EQ(page->headings()[0]->get_text().raw(), "Disc 1");
    EXPECT_EQ(page->headings()[0]->get_margin_top(), 0);
    EXPECT_EQ(page->headings()[1]->get_text().raw(), "Disc 2");
    EXPECT_EQ(page->headings()[1]->get_margin_top(), 10);
    ASSERT_EQ(page->rows().size(), 12u);

    // Clicking the fifth row plays the album from it.
    click(*page->rows()[4]);
    ASSERT_TRUE(settle());
    EXPECT_EQ(music.current()->id(), discs.tracks()[4].id());
    EXPECT_EQ(page->rows()[4]->look().symbol, "speaker.wave.2.fill");
    EXPECT_EQ(page->rows()[4]->backgroundAlpha(), 0.06);
    EXPECT_EQ(music.upNext().front().id(), discs.tracks()[5].id());  // shuffle off: the sixth follows
    shell.isPlaying = false;
    ASSERT_TRUE(settle());
    EXPECT_EQ(page->rows()[4]->look().symbol, "speaker.fill");
    EXPECT_EQ(page->rows()[0]->look().number, "1");

    // The capsules are read by their words.
    EXPECT_EQ(test::accessibleLabelMismatch(page->playButton(), "Play"), "");
    EXPECT_EQ(test::accessibleLabelMismatch(page->shuffleButton(), "Shuffle"), "");

    // Play keeps shuffle as it is; Shuffle turns it on; both start at the first track.
    click(page->playButton());
    EXPECT_FALSE(music.shuffle.get());
    EXPECT_EQ(music.current()->id(), discs.tracks().front().id());
    music.setShuffle(true);
    click(page->playButton());
    EXPECT_TRUE(music.shuffle.get());
    EXPECT_EQ(music.current()->id(), discs.tracks().front().id());
    music.setShuffle(false);
    click(page->shuffleButton());
    EXPECT_TRUE(music.shuffle.get());
    EXPECT_EQ(music.current()->id(), discs.tracks().front().id());

    // A provisional album: the note; tracks without numbers show their index
    // and are named by their title alone; no year, no headings.
    music.openAlbum = folder;
    ASSERT_TRUE(settle());
    page = home.page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->album().id(), folder.id());
    EXPECT_EQ(page->noteLabel().get_text().raw(),
              "Named from its folder for now; the files' own tags are still being read.");
    EXPECT_EQ(page->yearLabel().get_text().raw(), "");
    EXPECT_TRUE(page->headings().empty());
    EXPECT_EQ(page->rows()[2]->look().number, "3");
    EXPECT_EQ(test::accessibleLabelMismatch(*page->rows()[2], folder.tracks()[2].title()), "");
    EXPECT_EQ(test::accessibleLabelMismatch(*home.page()->rows()[0], folder.tracks()[0].title()), "");

    // Back brings the home.
    click(page->back());
    ASSERT_TRUE(settle());
    EXPECT_EQ(home.page(), nullptr);
    EXPECT_FALSE(music.openAlbum.get());
    EXPECT_NE(home.grid()->get_parent(), nullptr);
}

// The page built off screen once the home has painted (its fonts loaded
// before the first click) waits for albums, and leaves the home, the queue
// and the shell's actions as they were.
TEST_F(MusicViewsTest, ThePageWarmedOffScreenLeavesNothingBehind) {
    music.setAlbums({});
    MusicHome home(shell, music, Palette::light(), nullptr);
    ASSERT_TRUE(show(home));
    EXPECT_FALSE(home.pageWarmed());

    music.setAlbums(MusicViewsSnapshot::fixtureAlbums(40));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(waitFor([&] {
        EXPECT_TRUE(waitFrames(GTK_WIDGET(window.gobj()), 1));
        return home.pageWarmed();
    }));
    EXPECT_EQ(home.page(), nullptr);
    EXPECT_FALSE(music.openAlbum.get());
    EXPECT_FALSE(music.current());
    EXPECT_TRUE(music.upNext().empty());
    EXPECT_TRUE(actions.asked.empty());
    EXPECT_EQ(home.countLabel().get_text().raw(), "40 albums");

    // The first album opened is the real page, whole.
    music.openAlbum = album("Two Rooms");
    ASSERT_TRUE(settle());
    ASSERT_NE(home.page(), nullptr);
    EXPECT_EQ(home.page()->rows().size(), 12u);
}

// A long album opens with a window's worth of rows; the rest come over the
// next frames with their headings in place and following the queue, and the
// grid's cells are still there when the page goes back.
TEST_F(MusicViewsTest, ALongAlbumPageBuildsItsRowsOverFrames) {
    std::vector<AlbumTrack> tracks;
    for (const auto& a : music.albums.get())
        if (a.title() != "Two Rooms")
            for (const auto& t : a.tracks())
                if (tracks.size() < 40) tracks.push_back(t);
    for (const auto& t : album("Two Rooms").tracks()) tracks.push_back(t);  // two discs, after the first batches
    const AlbumGroup big("big", "Fifty Two", "Someone", 2020, std::nullopt, "Dropbox", tracks, false);
    ASSERT_GT(tracks.size(), 2 * AlbumPage::firstRows);

    MusicHome home(shell, music, Palette::light(), nullptr);
    ASSERT_TRUE(show(home));
    ASSERT_NE(home.tileAt(0), nullptr);
    AlbumTile* firstTile = home.tileAt(0);
    music.play(big, tracks[45]);  // a row of a later batch is current before it is built
    music.openAlbum = big;
    ASSERT_TRUE(waitFor([&] { return home.page() != nullptr; }));  // made, not yet drawn
    AlbumPage* page = home.page();
    EXPECT_EQ(page->rows().size(), AlbumPage::firstRows);
    ASSERT_TRUE(waitFor([&] { return page->complete(); }));

    ASSERT_EQ(page->rows().size(), tracks.size());
    std::vector<std::string> expected;
    for (std::size_t p = 0; p < tracks.size(); ++p) {
        EXPECT_EQ(page->rows()[p]->track().id(), tracks[p].id());
        if (auto disc = DiscHeadings::headingAt(tracks, p)) expected.push_back("Disc " + std::to_string(*disc));
    }
    std::vector<std::string> headings;
    for (auto* h : page->headings()) headings.push_back(h->get_text().raw());
    EXPECT_EQ(headings, expected);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(page->rows()[45]->look().symbol, "speaker.wave.2.fill");
    EXPECT_EQ(page->rows()[44]->look().symbol, "");

    click(page->back());
    ASSERT_TRUE(settle());
    EXPECT_EQ(home.page(), nullptr);
    EXPECT_EQ(home.tileAt(0), firstTile);
    EXPECT_TRUE(home.grid()->get_mapped());
}

TEST_F(MusicViewsTest, ALongTitleWraps) {
    auto albums = MusicViewsSnapshot::fixtureAlbums(3);
    const std::string half(996, 'W');
    const std::string title = half + " words " + half + "W";  // 2,000 characters
    ASSERT_EQ(title.size(), 2000u);
    albums.push_back(AlbumGroup("long", title, "Someone", std::nullopt, std::nullopt, "Den", albums[0].tracks(), false));
    music.setAlbums(albums);
    for (const auto& a : music.albums.get())
        if (a.id() == "long") music.openAlbum = a;
    MusicHome home(shell, music, Palette::light(), nullptr);
    ASSERT_TRUE(show(home, 900, 700));
    ASSERT_NE(home.page(), nullptr);
    EXPECT_LE(home.page()->get_width(), 900);
    EXPECT_GT(home.page()->titleLabel().get_height(), 26 * 3);  // many lines
    EXPECT_FALSE(home.page()->cloudShown());                    // "Den" is not a cloud library
    // The tile keeps its width in the grid too.
    music.openAlbum = std::nullopt;
    ASSERT_TRUE(settle());
    for (auto* tile : home.tiles()) EXPECT_LE(tile->get_width(), 900);
}

TEST_F(MusicViewsTest, Transport) {
    // A queue of twelve: the current track, then ten more after it, one more.
    const auto& northern = album("Northern Lights");
    music.play(northern, northern.tracks()[6]);
    MusicTransport transport(shell, music, Palette::light());
    ASSERT_TRUE(show(transport, 700, 80));
    EXPECT_EQ(transport.nextLabel().get_text().raw(), "Next: " + northern.tracks()[7].title());
    const std::string tooltip = transport.nextLabel().get_tooltip_text().raw();
    EXPECT_EQ(std::count(tooltip.begin(), tooltip.end(), '\n'), 7);
    EXPECT_TRUE(tooltip.starts_with(northern.tracks()[7].title() + "\n"));
    EXPECT_TRUE(tooltip.ends_with("\n" + northern.tracks()[14].title()));
    EXPECT_EQ(test::accessibleLabelMismatch(transport.playPauseButton(), "Pause"), "");
    click(transport.playPauseButton());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(shell.isPlaying.get());
    EXPECT_EQ(transport.playPauseButton().symbol(), "play.fill");
    EXPECT_EQ(test::accessibleLabelMismatch(transport.playPauseButton(), "Play"), "");

    // Repeat cycles off, all, one, off.
    std::vector<std::string> labels;
    for (int i = 0; i < 3; ++i) {
        click(transport.repeatButton());
        ASSERT_TRUE(settle());
        labels.push_back(transport.repeatButton().accessibleLabel());
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Repeat all", "Repeat one", "Repeat off"}));
    music.repeatMode = MusicState::Repeat::one;
    ASSERT_TRUE(settle());
    EXPECT_EQ(transport.repeatButton().symbol(), "repeat.1");

    // Shuffle's label follows the state.
    EXPECT_EQ(transport.shuffleButton().accessibleLabel(), "Shuffle off");
    click(transport.shuffleButton());
    ASSERT_TRUE(settle());
    EXPECT_TRUE(music.shuffle.get());
    EXPECT_EQ(transport.shuffleButton().accessibleLabel(), "Shuffle on");
    EXPECT_EQ(music.current()->id(), northern.tracks()[6].id());
    music.setShuffle(false);

    // Ctrl+] and Ctrl+[ act as next and previous while the row is mapped.
    music.repeatMode = MusicState::Repeat::off;
    music.play(northern, northern.tracks()[6]);
    ASSERT_TRUE(settle());
    ASSERT_EQ(test::WmDisplay::shared().xdotool("key --clearmodifiers ctrl+bracketright").status, 0);
    ASSERT_TRUE(waitFor([&] { return music.current()->id() == northern.tracks()[7].id(); }));
    ASSERT_EQ(test::WmDisplay::shared().xdotool("key --clearmodifiers ctrl+bracketleft").status, 0);
    ASSERT_TRUE(waitFor([&] { return music.current()->id() == northern.tracks()[6].id(); }));
    click(transport.nextButton());
    EXPECT_EQ(music.current()->id(), northern.tracks()[7].id());
    click(transport.previousButton());
    EXPECT_EQ(music.current()->id(), northern.tracks()[6].id());

    // At the last track nothing follows, also with repeat all.
    music.repeatMode = MusicState::Repeat::all;
    music.play(northern, northern.tracks().back());
    ASSERT_TRUE(settle());
    EXPECT_FALSE(transport.nextLabel().get_visible());
    EXPECT_EQ(transport.nextLabel().get_text().raw(), "");

    // Unmapped, the keys do nothing.
    transport.set_visible(false);
    ASSERT_TRUE(settle());
    ASSERT_EQ(test::WmDisplay::shared().xdotool("key --clearmodifiers ctrl+bracketleft").status, 0);
    ASSERT_TRUE(drainMainLoop());
    ASSERT_TRUE(waitFrames(GTK_WIDGET(window.gobj()), 3));
    EXPECT_EQ(music.current()->id(), northern.tracks().back().id());
}

TEST_F(MusicViewsTest, TooltipListsFewerWhenFewerFollow) {
    const auto& northern = album("Northern Lights");
    music.play(northern, northern.tracks()[13]);
    EXPECT_EQ(MusicTransport::nextTooltip(music.upNext()),
              northern.tracks()[14].title() + "\n" + northern.tracks()[15].title() + "\n" +
                  northern.tracks()[16].title());
    EXPECT_EQ(MusicTransport::nextText({}), "");
}

}  // namespace
}  // namespace orlen
