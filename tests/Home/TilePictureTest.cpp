// The channel tile drawn off screen: the brand gradient, signed-out dimming,
// the picture order and the hover lift; and its kept pictures let go once no
// tile has been on screen for a while.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "Home/ChannelTile.hpp"
#include "Platform/Timeline.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

using namespace orlen;

namespace {

class TilePicture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check());
        Gtk::init_gtkmm_internals();
    }

    static Channel channel(std::uint32_t hex, std::string name = "Red") {
        Channel c;
        c.id = "red";
        c.name = std::move(name);
        c.brandHex = hex;
        return c;
    }
    // A 300 × 180 tile on a transparent ground, 20 points of room around it for the shadow.
    static qx::QXPixels draw(const Channel& c, ChannelTile::Face face, const std::string& name,
                             const ChannelPictures& pictures = {}) {
        auto path = test::freshFolder("tiles") / (name + ".png");
        auto failure = qx::QXRender::png(path, 340, 220, 1, [&](Gtk::Snapshot& s) {
            ChannelTile::paint(s, c, pictures, face, {20, 20, 300, 180});
        });
        EXPECT_FALSE(failure);
        if (const char* keep = std::getenv("ORLEN_TEST_PICTURES"); keep && *keep) {
            std::filesystem::create_directories(keep);
            std::filesystem::copy_file(path, std::filesystem::path(keep) / path.filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        return qx::QXPixels::readPng(path).value_or(qx::QXPixels{});
    }
    static Glib::RefPtr<Gdk::Texture> solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        std::vector<std::uint8_t> data(static_cast<size_t>(w * h * 4));
        for (size_t i = 0; i < data.size(); i += 4) data[i] = r, data[i + 1] = g, data[i + 2] = b, data[i + 3] = 255;
        GBytes* bytes = g_bytes_new(data.data(), data.size());
        GdkTexture* texture = gdk_memory_texture_new(w, h, GDK_MEMORY_R8G8B8A8, bytes, static_cast<gsize>(w * 4));
        g_bytes_unref(bytes);
        return Glib::wrap(texture);
    }
};

TEST_F(TilePicture, BrandGradientAndSignedOutDimming) {
    auto on = draw(channel(0xFF0000, ""), {true, 0}, "tile-signed-in");
    // The ground runs from 0.95 opaque at the top-leading corner to 0.7 at the bottom-trailing one.
    auto early = on.at(32, 30), late = on.at(310, 192);
    EXPECT_EQ(early.r, 255);
    EXPECT_EQ(early.g, 0);
    EXPECT_NEAR(early.a, 0.95 * 255, 8);
    EXPECT_NEAR(late.a, 0.7 * 255, 8);

    auto off = draw(channel(0xFF0000, ""), {false, 0}, "tile-signed-out");
    // Saturation 0.55 toward the luma, then opacity 0.8.
    auto p = off.at(32, 30);
    EXPECT_NEAR(p.r, (0.55 + 0.45 * 0.2126) * 255, 6);
    EXPECT_NEAR(p.g, 0.45 * 0.2126 * 255, 6);
    EXPECT_NEAR(p.b, 0.45 * 0.2126 * 255, 6);
    EXPECT_NEAR(p.a, 0.8 * 0.95 * 255, 10);
    // No seal on a signed-out tile: the corner is the ground.
    auto corner = off.at(300 + 20 - 10 - 9, 20 + 10 + 4);
    EXPECT_NEAR(corner.r, p.r, 8);
    auto sealed = on.at(300 + 20 - 10 - 9, 20 + 10 + 4);
    EXPECT_NEAR(sealed.g, 168, 30);

    auto black = draw(channel(0, ""), {true, 0}, "tile-black");
    EXPECT_EQ(black.at(160, 110).r, 0);
    EXPECT_GT(black.at(160, 110).a, 150);
}

TEST_F(TilePicture, NameShrinksThenIsCut) {
    auto shortName = draw(channel(0x2040A0, "Nebula"), {true, 0}, "tile-name");
    auto longName = draw(channel(0x2040A0, "The Extraordinarily Long Channel Name Of Everything"), {true, 0},
                         "tile-long-name");
    auto whiteColumns = [](const qx::QXPixels& px) {
        int first = -1, last = -1;
        for (int x = 0; x < px.width; ++x)
            for (int y = 80; y < 140; ++y) {
                auto p = px.at(x, y);
                if (p.r > 230 && p.g > 230 && p.b > 230) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
            }
        return std::make_pair(first, last);
    };
    auto [s0, s1] = whiteColumns(shortName);
    auto [l0, l1] = whiteColumns(longName);
    ASSERT_GE(s0, 0);
    EXPECT_NEAR((s0 + s1) / 2.0, 170, 8);  // centred
    // The long name fills the room between the 14-point paddings and no more.
    EXPECT_GE(l0, 20 + 14 - 2);
    EXPECT_LE(l1, 320 - 14 + 2);
    EXPECT_GT(l1 - l0, 220);
}

TEST_F(TilePicture, PictureOrder) {
    auto c = channel(0x0000FF, "Blue");
    // Artwork wins over everything and no name is drawn over it.
    ChannelPictures both;
    both.tvArtwork = solid(50, 30, 0, 200, 0);
    both.background = solid(50, 30, 200, 0, 0);
    auto art = draw(c, {true, 0}, "tile-artwork", both);
    auto centre = art.at(170, 110);
    EXPECT_EQ(centre.g, 200);
    EXPECT_EQ(centre.r, 0);

    // A background picture gets the shade and the name.
    ChannelPictures background;
    background.background = solid(50, 30, 200, 0, 0);
    auto bg = draw(c, {true, 0}, "tile-background", background);
    auto top = bg.at(40, 25), bottom = bg.at(40, 195);
    EXPECT_GT(top.r, bottom.r);  // darker toward the bottom
    EXPECT_NEAR(top.r, 200 * 0.95, 8);

    // An icon on its ground colour hides the brand gradient; without one the brand shows.
    ChannelPictures onGround;
    onGround.icon = solid(64, 64, 255, 255, 0);
    onGround.groundColor = RGB(0x00FF00);
    auto grounded = draw(c, {true, 0}, "tile-icon-ground", onGround);
    EXPECT_EQ(grounded.at(30, 110).g, 255);
    EXPECT_EQ(grounded.at(30, 110).b, 0);
    auto icon = grounded.at(170, 110);  // the icon square, 0.72 × 180 = 129.6 wide, centred
    EXPECT_EQ(icon.r, 255);
    EXPECT_EQ(icon.g, 255);
    EXPECT_NE(grounded.at(170 + 70, 110).r, 255);  // just outside the square
    ChannelPictures iconAlone;
    iconAlone.icon = solid(64, 64, 255, 255, 0);
    EXPECT_EQ(draw(c, {true, 0}, "tile-icon", iconAlone).at(30, 110).b, 255);
}

TEST_F(TilePicture, HoverLiftsAndDeepensTheShadow) {
    auto c = channel(0xFFFFFF, "");
    auto rest = draw(c, {true, 0}, "tile-rest");
    auto hover = draw(c, {true, 1}, "tile-hover");
    // 1.04 about the centre: the card now reaches 6 points past its left edge.
    EXPECT_EQ(rest.at(16, 110).r, 0);  // the shadow only
    EXPECT_EQ(hover.at(16, 110).r, 255);
    // Below the card the hovered shadow is darker and reaches further.
    EXPECT_GT(hover.at(170, 215).a, rest.at(170, 215).a);
}

// Two tiles in a window of their own, on a time line of the test's.
struct ShownTiles {
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>();
    Gtk::Window window;
    Gtk::Box box{Gtk::Orientation::HORIZONTAL};
    ChannelTile red, blue;

    explicit ShownTiles(const Channel& a, const Channel& b)
        : red(a, true, {}, timeline), blue(b, false, {}, timeline) {
        for (auto* tile : {&red, &blue}) {
            tile->set_size_request(300, 180);
            box.append(*tile);
        }
        window.set_child(box);
        window.present();
        EXPECT_TRUE(test::waitFrames(GTK_WIDGET(window.gobj()))) << "the tiles' window never drew";
    }
    ~ShownTiles() { window.destroy(); }
};

TEST_F(TilePicture, KeptPicturesGoOnceNoTileHasShownForTheKeepAndComeBackTheSame) {
    ChannelTile::forgetPictures();  // nothing from earlier tests counts
    auto blueChannel = channel(0x0000FF, "Blue");
    blueChannel.id = "blue";
    ShownTiles tiles(channel(0xFF0000), blueChannel);
    ASSERT_GT(ChannelTile::keptPictureCount(), 0u) << "the tiles on screen keep their cards and shadows";
    auto before = draw(channel(0xFF0000), {true, 0}, "tile-before-the-keep");
    const std::size_t kept = ChannelTile::keptPictureCount();

    struct Step {
        const char* what;
        bool redShown, blueShown;
        double advance;
        bool stillKept;
    };
    const Step steps[] = {
        {"one tile hidden, the other on screen past the keep", false, true, ChannelTile::unseenKeep + 1, true},
        {"both hidden, short of the keep", false, false, ChannelTile::unseenKeep - 0.5, true},
        {"one shown again before the keep ends, then past it", true, false, ChannelTile::unseenKeep + 1, true},
        {"both hidden, short of the keep once more", false, false, ChannelTile::unseenKeep - 0.5, true},
        {"both hidden past the keep", false, false, 1, false},
    };
    for (const auto& step : steps) {
        tiles.red.set_visible(step.redShown);
        tiles.blue.set_visible(step.blueShown);
        tiles.timeline->advance(step.advance);
        if (step.stillKept)
            EXPECT_EQ(ChannelTile::keptPictureCount(), kept) << step.what;
        else
            EXPECT_EQ(ChannelTile::keptPictureCount(), 0u) << step.what;
    }
    EXPECT_FALSE(tiles.timeline->nextDue()) << "no drop waits once the pictures have gone";

    // Shown again, the tile draws its card again, and the same card.
    tiles.red.set_visible(true);
    EXPECT_TRUE(tiles.red.needsPreparing()) << "a tile shown after the drop prepares its card again";
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(tiles.window.gobj()))) << "the tile shown again never drew";
    EXPECT_GT(ChannelTile::keptPictureCount(), 0u) << "the tile on screen again keeps its card";
    auto after = draw(channel(0xFF0000), {true, 0}, "tile-after-the-keep");
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    EXPECT_TRUE(after.rgba == before.rgba) << "the card drawn after the drop differs from the one before";
}

}  // namespace
