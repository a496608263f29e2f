#include "webharness/PageTest.hpp"

#include <gtk/gtk.h>

#include "support/TestEnv.hpp"

using namespace pagetest;

// The harness itself, as later page tests rely on it: a snapshot is what is on
// screen.
TEST_F(PageTest, SnapshotsShowThePageAsDrawn) {
    WebHarness& p = open("/empty.html");
    p.eval("document.body.innerHTML = ''; document.body.style.background = 'rgb(255, 0, 0)'");
    p.pump(0.3);
    const auto png = orlen::test::freshFolder("shots") / "red.png";
    ASSERT_TRUE(p.snapshot(png));
    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_filename(png.c_str(), &error);
    ASSERT_TRUE(texture) << (error ? error->message : "");
    const int w = gdk_texture_get_width(texture), h = gdk_texture_get_height(texture);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    std::vector<guchar> pixels(static_cast<std::size_t>(w) * h * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(w) * 4);
    g_object_unref(texture);
    // Memory order B, G, R, A.
    const guchar* middle = &pixels[(static_cast<std::size_t>(h / 2) * w + w / 2) * 4];
    EXPECT_EQ(middle[0], 0);
    EXPECT_EQ(middle[1], 0);
    EXPECT_EQ(middle[2], 255);
}
