// The top-shelf home in a real window: the slots, moving and opening by keys
// and clicks, a channel hidden under the focus, the hero's lines, and the
// backdrop that fades in when the artwork arrives and is blurred only once,
// the backdrops kept at the hero's size, and the dock's pictures while it moves.
#include <gtest/gtest.h>
#include <gdk/gdkkeysyms.h>

#include "Home/ChannelTile.hpp"
#include "Home/TopShelfHome.hpp"
#include "MediaShell/Palette.hpp"
#include "QuickPlayer/QuickGLArea.hpp"
#include "ShelfSupport.hpp"
#include "UnseenKeep.hpp"
#include "support/ProgramDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace orlen;

namespace {

bool drawnByCairo(Gtk::Window& window) {
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.gobj()));
    return renderer && GSK_IS_CAIRO_RENDERER(renderer);
}

// A wide picture of one colour, as the icon store hands out artwork.
Glib::RefPtr<Gdk::Texture> solid(int width, int height, guint8 r, guint8 g, guint8 b) {
    std::vector<guint8> data(static_cast<size_t>(width * height * 4));
    for (size_t i = 0; i < data.size(); i += 4) {
        data[i] = r;
        data[i + 1] = g;
        data[i + 2] = b;
        data[i + 3] = 255;
    }
    GBytes* bytes = g_bytes_new(data.data(), data.size());
    GdkTexture* t = gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8A8, bytes, static_cast<gsize>(width * 4));
    g_bytes_unref(bytes);
    return Glib::wrap(t);
}

struct ShelfFixture : test::StateFixture {
    std::map<std::string, Glib::RefPtr<Gdk::Texture>> art;
    sigc::signal<void()> arrived;
    TopShelfHome* shelf = nullptr;
    // Times the unseen keep of the tile pictures the dock draws from.
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>();

    explicit ShelfFixture(const std::function<void(Defaults&)>& preferences = {}, int width = 1280, int height = 800)
        : StateFixture(preferences) {
        TopShelfHome::Sources sources;
        sources.artwork = [this](const Channel& c) {
            auto it = art.find(c.id);
            return it == art.end() ? Glib::RefPtr<Gdk::Texture>{} : it->second;
        };
        sources.picturesArrived = &arrived;
        sources.timeline = timeline;
        shelf = Gtk::make_managed<TopShelfHome>(shell, *state, *presence, std::move(sources), Palette::dark());
        present(*shelf, width, height);
        settle();
    }
    void settle() {
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj())));
        EXPECT_TRUE(MainQueue::runUntil([&] { return !shelf->moving(); }, test::waitCeiling));
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj()), 1));
    }
    void key(const char* name) {
        auto r = test::WmDisplay::shared().xdotool(std::string("key ") + name);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(test::waitInputDelivered(GTK_WIDGET(window->gobj())));
    }
    int ringed() const {
        int count = 0, at = -1;
        for (int i = 0; shelf->dockItem(i); ++i)
            if (shelf->ringShown(i)) ++count, at = i;
        return count == 1 ? at : (count == 0 ? -1 : -2);
    }
};

class TopShelfHomeTest : public ::testing::Test {
protected:
    // Windows drawn as the program draws them (on a software OpenGL: cairo),
    // chosen once the program's display is up.
    static void SetUpTestSuite() {
        EnvMap chosen;
        QuickGLArea::chooseWindowRenderer(chosen, false);
    }
    static void TearDownTestSuite() { QuickGLArea::settle(); }
    void SetUp() override { ASSERT_TRUE(test::WmDisplay::shared().up()); }
};

TEST_F(TopShelfHomeTest, KeysMoveAndOpenTheFocusedChannel) {
    ShelfFixture f;
    auto visible = f.presence->visible();
    ASSERT_GE(visible.size(), 3u);
    auto slots = f.shelf->slots();
    ASSERT_EQ(slots.size(), visible.size() + 1);
    EXPECT_TRUE(slots.back().isLibrary());
    EXPECT_EQ(f.shelf->focus(), 0);
    // The shelf takes the keys as soon as it shows.
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.shelf->has_focus(); }, test::waitCeiling));
    f.key("Left");  // stays on the first
    EXPECT_EQ(f.shelf->focus(), 0);
    f.key("Right");
    f.key("Right");
    f.key("Left");
    EXPECT_EQ(f.shelf->focus(), 1);
    f.settle();
    EXPECT_EQ(f.ringed(), 1);
    EXPECT_EQ(f.shelf->heroTitle(), visible[1].name);
    EXPECT_EQ(f.shelf->dockItem(1)->get_width(), 190);
    EXPECT_EQ(f.shelf->dockItem(0)->get_width(), 150);
    test::keepPicture(*f.shelf, "shelf-second-focused");
    f.key("Return");
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.state->active.get().has_value(); }, test::waitCeiling));
    EXPECT_EQ(f.state->active.get()->id, visible[1].id);

    // Right on the last item stays there.
    f.state->active = std::nullopt;
    for (size_t i = 0; i < slots.size() + 2; ++i) f.shelf->move(+1);
    EXPECT_EQ(f.shelf->focus(), static_cast<int>(slots.size()) - 1);
}

TEST_F(TopShelfHomeTest, WithoutChannelsOnlyTheLibraryIsLeft) {
    ShelfFixture f;
    f.shell.applyMesh({PeerLibrary{"Den", "http://127.0.0.1:1/", {}}}, {"Attic", "Dropbox"});
    for (const auto& c : f.presence->visible()) f.presence->hide(c.id);
    f.settle();
    ASSERT_EQ(f.shelf->slots().size(), 1u);
    f.shelf->move(-1);
    f.shelf->move(+1);
    EXPECT_EQ(f.shelf->focus(), 0);
    EXPECT_EQ(f.shelf->heroTitle(), "Library");
    EXPECT_EQ(f.shelf->heroLine(), "Your own films and music, plus 1 of the family online");
    EXPECT_EQ(f.ringed(), 0);
    test::keepPicture(*f.shelf, "shelf-library-only");
    f.shelf->open();
    EXPECT_FALSE(f.state->showingChannels.get());
    EXPECT_FALSE(f.state->active.get().has_value());
}

TEST_F(TopShelfHomeTest, ClickFocusesThenOpens) {
    ShelfFixture f;
    auto visible = f.presence->visible();
    f.shelf->click(2);
    EXPECT_EQ(f.shelf->focus(), 2);
    EXPECT_FALSE(f.state->active.get().has_value());
    f.settle();
    EXPECT_EQ(f.ringed(), 2);
    f.shelf->click(2);
    ASSERT_TRUE(f.state->active.get().has_value());
    EXPECT_EQ(f.state->active.get()->id, visible[2].id);
}

TEST_F(TopShelfHomeTest, AChannelHiddenUnderTheFocusLeavesTheHeroOnTheFirstSlot) {
    ShelfFixture f;
    auto visible = f.presence->visible();
    ASSERT_GE(visible.size(), 4u);
    // Focus on the library, then hide two channels: the focus lies beyond the list.
    const int library = static_cast<int>(visible.size());
    f.shelf->click(library);
    f.presence->hide(visible[1].id);
    f.presence->hide(visible[2].id);
    f.settle();
    EXPECT_EQ(f.shelf->focus(), library);
    EXPECT_EQ(f.ringed(), -1);
    EXPECT_EQ(f.shelf->heroTitle(), visible[0].name);
    f.shelf->move(-1);
    f.settle();
    EXPECT_EQ(f.ringed(), static_cast<int>(f.shelf->slots().size()) - 1);
    EXPECT_EQ(f.shelf->heroTitle(), "Library");
}

TEST_F(TopShelfHomeTest, HeroLines) {
    // The library line counts reachable peers only.
    struct Case {
        std::vector<LibraryViewModel::PeerStatus> peers;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{}, "Your own films and music"},
        {{{"A", false, 1}, {"B", false, 0}}, "Your own films and music"},
        {{{"A", false, 1}, {"B", true, 0}, {"C", false, 2}}, "Your own films and music, plus 1 of the family online"},
        {{{"A", true, 1}, {"B", true, 0}}, "Your own films and music, plus 2 of the family online"},
    };
    for (const auto& c : cases) EXPECT_EQ(TopShelfHome::libraryLine(c.peers), c.line);

    // A signed-in channel reads "Signed in"; a signed-out one its note, empty included.
    ShelfFixture f([](Defaults& d) { d.set("orlen.channel.signedin.override", nlohmann::json{{"netflix", true}}); });
    auto visible = f.presence->visible();
    for (size_t i = 0; i < visible.size(); ++i) {
        f.shelf->click(static_cast<int>(i));
        const bool in = f.presence->isSignedIn(visible[i]);
        EXPECT_EQ(f.shelf->heroLine(), in ? "Signed in" : visible[i].note) << visible[i].id;
        if (visible[i].id == "netflix") {
            EXPECT_EQ(f.shelf->heroLine(), "Signed in");
        }
    }
}

TEST_F(TopShelfHomeTest, ArtworkArrivingFadesTheBackdropInAndIsBlurredOnce) {
    ShelfFixture f({}, 1280, 800);
    auto visible = f.presence->visible();
    // No artwork yet: the gradient over black.
    EXPECT_EQ(f.shelf->backdropOpacity(), 0);
    auto dark = test::keepPicture(*f.shelf, "shelf-no-artwork");
    auto top = dark.at(640, 40);
    EXPECT_LE(top.r + top.g + top.b, 6);

    f.art[visible[0].id] = solid(320, 180, 220, 40, 40);
    f.art[visible[1].id] = solid(320, 180, 40, 40, 220);
    f.arrived.emit();
    EXPECT_TRUE(f.shelf->moving());
    EXPECT_LT(f.shelf->backdropOpacity(), 1);
    f.settle();
    EXPECT_DOUBLE_EQ(f.shelf->backdropOpacity(), 1);
    auto lit = test::keepPicture(*f.shelf, "shelf-artwork");
    auto p = lit.at(640, 40);
    // Red artwork, darkened and under the gradient: red still leads.
    EXPECT_GT(p.r, p.b + 8);
    EXPECT_GT(p.r, 8);
    const int blurred = f.shelf->blurs();
    EXPECT_EQ(blurred, 1);

    // Moving there and back blurs the second channel once and the first never again.
    f.shelf->move(+1);
    f.settle();
    auto blue = test::keepPicture(*f.shelf, "shelf-artwork-second");
    auto q = blue.at(640, 40);
    EXPECT_GT(q.b, q.r + 8);
    f.shelf->move(-1);
    f.settle();
    f.shelf->move(+1);
    f.settle();
    EXPECT_EQ(f.shelf->blurs(), 2);
}

TEST_F(TopShelfHomeTest, BackdropsOnShowAreKeptAtTheHerosSizeRemadeOnResizeAndLetGo) {
    ShelfFixture f({}, 1000, 700);
    ASSERT_TRUE(drawnByCairo(*f.window)) << "the window-sized backdrops are the cairo renderer's";
    auto visible = f.presence->visible();
    ASSERT_GE(visible.size(), 2u);
    f.art[visible[0].id] = solid(320, 180, 220, 40, 40);
    f.art[visible[1].id] = solid(320, 180, 40, 40, 220);
    f.arrived.emit();
    f.settle();
    EXPECT_EQ(f.shelf->windowSizedBackdrops(), 1);
    EXPECT_EQ(f.shelf->windowSizings(), 1);

    // The second one is scaled for its fade; once it is opaque the first is let go.
    f.shelf->move(+1);
    f.settle();
    EXPECT_EQ(f.shelf->windowSizedBackdrops(), 1);
    EXPECT_EQ(f.shelf->windowSizings(), 2);
    // Coming back scales the first again, never blurs it again.
    f.shelf->move(-1);
    f.settle();
    EXPECT_EQ(f.shelf->windowSizedBackdrops(), 1);
    EXPECT_EQ(f.shelf->windowSizings(), 3);
    EXPECT_EQ(f.shelf->blurs(), 2);

    // A larger hero: the backdrop is made again at the new size and covers it.
    f.shelf->set_size_request(1200, 760);
    EXPECT_TRUE(MainQueue::runUntil([&] { return f.shelf->get_width() == 1200; }, test::waitCeiling));
    f.settle();
    auto wide = test::keepPicture(*f.shelf, "shelf-artwork-resized");
    EXPECT_EQ(f.shelf->windowSizedBackdrops(), 1);
    EXPECT_EQ(f.shelf->windowSizings(), 4);
    for (auto [x, y] : {std::pair{1190, 10}, std::pair{10, 10}, std::pair{1190, 400}}) {
        auto p = wide.at(x, y);
        EXPECT_GT(p.r, p.b + 8) << x << "," << y;
    }

    // Hidden, the shelf keeps none.
    f.shelf->set_visible(false);
    EXPECT_TRUE(test::waitFrames(GTK_WIDGET(f.window->gobj())));
    EXPECT_EQ(f.shelf->windowSizedBackdrops(), 0);
}

TEST_F(TopShelfHomeTest, MovingTheFocusDrawsDockCardsAtTheirSettledWidthsOnly) {
    ShelfFixture f({}, 1280, 800);
    ASSERT_GE(f.presence->visible().size(), 3u);
    // Every card of the dock and the hero at rest, then two moves there and back.
    f.shelf->move(+1);
    f.settle();
    f.shelf->move(-1);
    f.settle();
    const std::size_t rested = ChannelTile::keptPictureCount();
    for (int round = 0; round < 2; ++round) {
        f.shelf->move(+1);
        f.settle();
        f.shelf->move(-1);
        f.settle();
    }
    // The spring's way between the widths adds no pictures.
    EXPECT_EQ(ChannelTile::keptPictureCount(), rested);
}

TEST_F(TopShelfHomeTest, KeptPicturesGoOnTheShelfsTimelineOnceItIsCovered) {
    ChannelTile::forgetPictures();  // nothing from earlier tests counts
    ShelfFixture f;
    test::expectUnseenKeepOn(*f.timeline, *f.shelf, [&] { f.settle(); });
}

}  // namespace
