// Home tiles drawn with the icon store as their picture source: a cached icon
// on its ground colour, cached television artwork filling the card, and the
// brand ground alone for a channel with no picture yet.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "App/TilePictures.hpp"
#include "ChannelModel/ChannelCatalog.hpp"
#include "Platform/AtomicFile.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "support/TestEnv.hpp"
#include "support/BuiltinChannel.hpp"

namespace orlen {
namespace {
namespace fs = std::filesystem;

// A w × h PNG: `edge` on a 10-pixel frame, `inner` inside (0xRRGGBBAA).
std::string picture(int w, int h, guint32 edge, guint32 inner) {
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
    gdk_pixbuf_fill(p, edge);
    GdkPixbuf* middle = gdk_pixbuf_new_subpixbuf(p, 10, 10, w - 20, h - 20);
    gdk_pixbuf_fill(middle, inner);
    g_object_unref(middle);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(p, &buffer, &size, "png", nullptr, nullptr);
    std::string out(buffer, size);
    g_free(buffer);
    g_object_unref(p);
    return out;
}

class TilePictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check());
        Gtk::init_gtkmm_internals();
    }
    fs::path folder = test::freshFolder("tile-pictures");

    qx::QXPixels draw(ChannelIconStore& store, const Channel& c) {
        auto path = folder / (c.id + ".png");
        auto pictures = tilePictures(store, c);
        EXPECT_FALSE(qx::QXRender::png(path, 300, 180, 1, [&](Gtk::Snapshot& s) {
            ChannelTile::paintCard(s, c, true, pictures, {0, 0, 300, 180});
        }));
        if (const char* keep = std::getenv("ORLEN_TEST_PICTURES"); keep && *keep) {
            fs::create_directories(keep);
            fs::copy_file(path, fs::path(keep) / ("store-" + c.id + ".png"), fs::copy_options::overwrite_existing);
        }
        return qx::QXPixels::readPng(path).value_or(qx::QXPixels{});
    }
};

TEST_F(TilePictures, CachedPicturesFillTheTiles) {
    AtomicFile::write(folder / "cache" / "netflix.png", picture(256, 256, 0x101010ff, 0xe50914ff));
    AtomicFile::write(folder / "cache" / "hbomax-tv.png", picture(320, 180, 0x5822b4ff, 0xffffffff));
    ChannelIconStore::Setup setup;
    setup.bundle = folder / "none";
    setup.cache = folder / "cache";
    setup.network = false;
    setup.localIcon = [](const Channel&) { return std::optional<fs::path>(); };
    ChannelIconStore store(setup);

    // The icon in the middle, on the ground colour of its edges.
    auto netflix = draw(store, *test::builtinChannel("netflix"));
    auto centre = netflix.at(150, 90), ground = netflix.at(20, 90);
    EXPECT_EQ(std::make_tuple(centre.r, centre.g, centre.b), std::make_tuple(0xe5, 0x09, 0x14));
    EXPECT_EQ(std::make_tuple(ground.r, ground.g, ground.b), std::make_tuple(0x10, 0x10, 0x10));

    // Television artwork fills the card.
    auto hbo = draw(store, *test::builtinChannel("hbomax"));
    auto middle = hbo.at(150, 90);
    EXPECT_EQ(std::make_tuple(middle.r, middle.g, middle.b), std::make_tuple(255, 255, 255));

    // Nothing yet: the brand ground (Tubi's red) and its name.
    auto tubi = draw(store, *test::builtinChannel("tubi"));
    auto corner = tubi.at(20, 20);
    EXPECT_GT(corner.r, 200);
    EXPECT_LT(corner.g, 90);
}

}  // namespace
}  // namespace orlen
