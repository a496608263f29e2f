// A signed-out channel's picture is drawn from a faded copy instead of through
// a colour matrix each frame: the copy is made when the loop is idle, kept
// with its picture, and it draws as the matrix draws the picture.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "Platform/MainQueue.hpp"
#include "RailView/RailPieces.hpp"
#include "support/ProgramDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

using namespace orlen;

namespace {

constexpr int kSide = 8;
constexpr int kIcon = 28;  // the strip's icon, drawn from a larger picture

// An 8 x 8 picture in four quarters: two opaque colours, a half-transparent one and nothing.
Glib::RefPtr<Gdk::Texture> quarters() {
    std::vector<guint32> pixels(kSide * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int q = (y / (kSide / 2)) * 2 + x / (kSide / 2);
            const std::array<guint32, 4> colours{0xFFE02020, 0xFF3366CC, 0x80106030, 0x00000000};
            pixels[static_cast<size_t>(y * kSide + x)] = colours[static_cast<size_t>(q)];
        }
    GBytes* bytes = g_bytes_new(pixels.data(), pixels.size() * 4);
    GdkTexture* t = gdk_memory_texture_new(kSide, kSide, GDK_MEMORY_DEFAULT, bytes, kSide * 4);
    g_bytes_unref(bytes);
    return Glib::wrap(t);
}

// A 128-pixel picture of stripes and a gradient, for every channel.
struct OnePicture : ChannelIcons {
    Glib::RefPtr<Gdk::Texture> picture;
    OnePicture() {
        constexpr int side = 128;
        std::vector<guint32> pixels(side * side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                pixels[static_cast<size_t>(y * side + x)] =
                    (x / 16) % 2 ? 0xFFF0C020u : 0xFF000000u | static_cast<guint32>(y * 2) << 8 | 0xC0u;
        GBytes* bytes = g_bytes_new(pixels.data(), pixels.size() * 4);
        picture = Glib::wrap(gdk_memory_texture_new(side, side, GDK_MEMORY_DEFAULT, bytes, side * 4));
        g_bytes_unref(bytes);
    }
    Glib::RefPtr<Gdk::Texture> icon(const Channel&) const override { return picture; }
};

// What GSK's software renderer makes of what `draw` puts in a snapshot, `side` pixels square;
// kept as a PNG under ORLEN_TEST_PICTURES when `name` is given.
std::vector<guint32> rendered(const std::function<void(GtkSnapshot*)>& draw, int side = kSide,
                              const std::string& name = {}) {
    GtkSnapshot* snapshot = gtk_snapshot_new();
    draw(snapshot);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    GskRenderer* renderer = gsk_cairo_renderer_new();
    GError* error = nullptr;
    EXPECT_TRUE(gsk_renderer_realize(renderer, nullptr, &error)) << (error ? error->message : "");
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(side), static_cast<float>(side));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
    std::vector<guint32> out(static_cast<size_t>(side * side));
    gdk_texture_download(texture, reinterpret_cast<guchar*>(out.data()), static_cast<gsize>(side) * 4);
    if (const char* keep = std::getenv("ORLEN_TEST_PICTURES"); keep && *keep && !name.empty()) {
        std::filesystem::create_directories(keep);
        gdk_texture_save_to_png(texture, (std::filesystem::path(keep) / (name + ".png")).c_str());
    }
    g_object_unref(texture);
    gsk_render_node_unref(node);
    gsk_renderer_unrealize(renderer);
    g_object_unref(renderer);
    return out;
}

void drawPicture(GtkSnapshot* s, const Glib::RefPtr<Gdk::Texture>& picture) {
    graphene_rect_t at = GRAPHENE_RECT_INIT(0, 0, kSide, kSide);
    gtk_snapshot_append_texture(s, picture->gobj(), &at);
}

}  // namespace

TEST(FadedPicture, DrawsAsTheColourMatrixDrawsThePicture) {
    const auto picture = quarters();
    const auto matrix = rendered([&](GtkSnapshot* s) {
        pushSaturation(s, 0.6);
        drawPicture(s, picture);
        gtk_snapshot_pop(s);
    });
    const auto copy = rendered([&](GtkSnapshot* s) { drawPicture(s, fadedPicture(picture, 0.6)); });
    const auto plain = rendered([&](GtkSnapshot* s) { drawPicture(s, picture); });
    for (size_t i = 0; i < matrix.size(); ++i) {
        for (int shift : {0, 8, 16, 24}) {
            const int m = static_cast<int>((matrix[i] >> shift) & 0xFF), c = static_cast<int>((copy[i] >> shift) & 0xFF);
            // Opaque pixels to the same 8-bit values; the half-transparent ones within one step.
            EXPECT_LE(std::abs(m - c), (matrix[i] >> 24) == 0xFF ? 0 : 1) << "pixel " << i << " bits " << shift;
        }
    }
    // The fade shows: the opaque colours are not the picture's own.
    EXPECT_NE(copy[0], plain[0]);
    EXPECT_NE(copy[kSide - 1], plain[kSide - 1]);
}

TEST(FadedPicture, ASignedOutIconDrawsAsThroughTheMatrix) {
    // The picture scaled into the icon's rounded square: the copy is scaled after it is faded,
    // the matrix fades after scaling; they agree to within a step, also on the clipped corners.
    OnePicture icons;
    Channel channel;
    channel.id = "pictured";
    channel.brandHex = 0x336699;
    const auto matrix = rendered(
        [&](GtkSnapshot* s) {
            pushSaturation(s, 0.6);
            ChannelIconView::paint(s, icons, channel, kIcon, 7, RGB(0));
            gtk_snapshot_pop(s);
        },
        kIcon, "icon-matrix");
    // The first drawing goes through the matrix and asks for the copy; the next draws the copy.
    const auto first = rendered([&](GtkSnapshot* s) { paintChannelIcon(s, icons, channel, kIcon, 7, 0.6); }, kIcon);
    EXPECT_EQ(first, matrix);
    ASSERT_TRUE(MainQueue::runUntil([&] { return fadedPictureIfMade(icons.picture, 0.6) != nullptr; }, 30));
    const auto copy = rendered([&](GtkSnapshot* s) { paintChannelIcon(s, icons, channel, kIcon, 7, 0.6); }, kIcon,
                               "icon-faded-copy");
    const auto full = rendered([&](GtkSnapshot* s) { paintChannelIcon(s, icons, channel, kIcon, 7, 1); }, kIcon);
    int largest = 0;
    for (size_t i = 0; i < matrix.size(); ++i)
        for (int shift : {0, 8, 16, 24})
            largest = std::max(largest, std::abs(static_cast<int>((matrix[i] >> shift) & 0xFF) -
                                                 static_cast<int>((copy[i] >> shift) & 0xFF)));
    EXPECT_LE(largest, 1);
    EXPECT_NE(copy, full);
}

TEST(FadedPicture, MadeOncePerPictureAndSaturationAndGoneWithThePicture) {
    auto picture = quarters();
    // Asked for while the loop is busy, it is made once the loop is idle, once.
    EXPECT_EQ(fadedPictureIfMade(picture, 0.6), nullptr);
    fadePictureWhenIdle(picture, 0.6);
    fadePictureWhenIdle(picture, 0.6);
    EXPECT_EQ(fadedPictureIfMade(picture, 0.6), nullptr);
    ASSERT_TRUE(MainQueue::runUntil([&] { return fadedPictureIfMade(picture, 0.6) != nullptr; }, 30));
    auto faded = fadedPicture(picture, 0.6);
    EXPECT_EQ(fadedPictureIfMade(picture, 0.6)->gobj(), faded->gobj());
    EXPECT_EQ(fadedPicture(picture, 0.6)->gobj(), faded->gobj());
    EXPECT_NE(fadedPicture(picture, 0.3)->gobj(), faded->gobj());
    // A new picture with the same pixels is a new picture.
    EXPECT_NE(fadedPicture(quarters(), 0.6)->gobj(), faded->gobj());

    gpointer kept = faded->gobj();
    g_object_add_weak_pointer(G_OBJECT(kept), &kept);
    faded.reset();
    EXPECT_NE(kept, nullptr);  // the picture still holds it
    picture.reset();
    EXPECT_EQ(kept, nullptr);
}
