// Colours from artwork: the hue-saturation-brightness conversions, the
// dominant colour of generated images (flat, mixed, grey, transparent,
// truncated, oversized) and the legible and ground-wash variants.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "MediaShell/AdaptiveAccent.hpp"

namespace orlen {
namespace {

using HSB = AdaptiveAccent::HSB;

// An image of `width` x `height` whose pixel (x, y) is `paint(x, y)` as RGBA,
// encoded as `type` ("png" or "jpeg").
std::string image(int width, int height, const std::function<std::uint32_t(int, int)>& paint,
                  const char* type = "png") {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t c = paint(x, y);
            guchar* p = pixels + y * stride + x * 4;
            p[0] = (c >> 24) & 0xFF, p[1] = (c >> 16) & 0xFF, p[2] = (c >> 8) & 0xFF, p[3] = c & 0xFF;
        }
    gchar* buffer = nullptr;
    gsize size = 0;
    GdkPixbuf* saved = pixbuf;
    if (std::string(type) == "jpeg") saved = gdk_pixbuf_composite_color_simple(pixbuf, width, height,
                                                                               GDK_INTERP_NEAREST, 255, 8, 0, 0);
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(saved, &buffer, &size, type, nullptr, nullptr));
    std::string bytes(buffer, size);
    g_free(buffer);
    if (saved != pixbuf) g_object_unref(saved);
    g_object_unref(pixbuf);
    return bytes;
}

std::string flat(int w, int h, std::uint32_t rgba, const char* type = "png") {
    return image(w, h, [rgba](int, int) { return rgba; }, type);
}

void expectNear(const RGB& got, const RGB& want, double within = 1e-9) {
    EXPECT_NEAR(got.r, want.r, within);
    EXPECT_NEAR(got.g, want.g, within);
    EXPECT_NEAR(got.b, want.b, within);
}

TEST(AdaptiveAccent, HSBConversionsBothWays) {
    struct Case {
        RGB colour;
        HSB hsb;
    };
    const Case cases[] = {
        {RGB::components(1, 0, 0), {0, 1, 1}},
        {RGB::components(0, 0, 1), {2.0 / 3, 1, 1}},
        {RGB::components(0, 1, 0), {1.0 / 3, 1, 1}},
        {RGB::components(0.5, 0.5, 0.5), {0, 0, 0.5}},
        {RGB::components(0, 0, 0), {0, 0, 0}},
        {RGB::components(1, 0, 1), {5.0 / 6, 1, 1}},
        {RGB::components(1, 0.5, 0), {1.0 / 12, 1, 1}},
    };
    for (const auto& c : cases) {
        HSB got = HSB::from(c.colour);
        EXPECT_NEAR(got.h, c.hsb.h, 1e-12);
        EXPECT_NEAR(got.s, c.hsb.s, 1e-12);
        EXPECT_NEAR(got.b, c.hsb.b, 1e-12);
        expectNear(got.rgb(), c.colour);
    }
    // Hue 1 is sector 6, which is sector 0: red. A negative hue lands in the last sector.
    expectNear(HSB{1, 1, 1}.rgb(), RGB::components(1, 0, 0));
    expectNear(HSB{-0.1, 1, 1}.rgb(), RGB::components(1, 0, 0.6));
    // Channels are clamped.
    expectNear(HSB{0, 0, 1.5}.rgb(), RGB::components(1, 1, 1));
}

TEST(AdaptiveAccent, DominantColourOfArtwork) {
    // A flat saturated colour comes back as it reads in the bitmap.
    auto orange = AdaptiveAccent::dominant(flat(300, 200, 0xE0701FFF));
    ASSERT_TRUE(orange);
    expectNear(*orange, RGB::components(0xE0 / 255.0, 0x70 / 255.0, 0x1F / 255.0));
    // Larger areas win; greys and near-black beside them do not count.
    auto mixed = AdaptiveAccent::dominant(image(400, 400, [](int x, int y) -> std::uint32_t {
        if (y < 100) return 0x808080FF;              // grey
        if (y < 200) return 0x101010FF;              // too dark
        return x < 260 ? 0x2050C0FF : 0xC02020FF;  // blue 65 %, red 35 %
    }));
    ASSERT_TRUE(mixed);
    EXPECT_NEAR(mixed->b, 0xC0 / 255.0, 0.02);
    EXPECT_NEAR(mixed->r, 0x20 / 255.0, 0.02);
    // Half-transparent colour reads premultiplied: darker.
    auto faded = AdaptiveAccent::dominant(flat(10, 10, 0xFF000080));
    ASSERT_TRUE(faded);
    EXPECT_NEAR(faded->r, 128 / 255.0, 1 / 255.0);
    // A JPEG decodes too.
    auto jpeg = AdaptiveAccent::dominant(flat(640, 480, 0x1FA050FF, "jpeg"));
    ASSERT_TRUE(jpeg);
    EXPECT_NEAR(jpeg->g, 0xA0 / 255.0, 0.02);
}

TEST(AdaptiveAccent, NoDominantColour) {
    const std::pair<const char*, std::string> cases[] = {
        {"greys", image(64, 64, [](int x, int) { return std::uint32_t(x * 4) * 0x01010100u | 0xFF; })},
        {"near black", flat(64, 64, 0x1A0A0AFF)},
        {"near white", flat(64, 64, 0xF0F4FFFF)},
        {"transparent", flat(64, 64, 0xFF000000)},
        {"not an image", std::string("GIF89a but not really")},
        {"empty", std::string()},
    };
    for (const auto& [name, bytes] : cases) EXPECT_FALSE(AdaptiveAccent::dominant(bytes)) << name;
    // Cut short: the decoder would hand back the rows it had.
    for (const char* type : {"png", "jpeg"}) {
        std::string whole = flat(200, 200, 0xE0701FFF, type);
        EXPECT_TRUE(AdaptiveAccent::dominant(whole)) << type;
        EXPECT_FALSE(AdaptiveAccent::dominant(whole.substr(0, whole.size() / 2))) << "truncated " << type;
    }
}

TEST(AdaptiveAccent, ArtworkWiderThanTheLimitIsRefused) {
    // One row of red: cheap to make, and read in full if nothing refused it.
    auto allowed = AdaptiveAccent::dominant(flat(AdaptiveAccent::largestSide, 1, 0xFF0000FF));
    ASSERT_TRUE(allowed);
    EXPECT_NEAR(allowed->r, 1, 0.01);
    EXPECT_FALSE(AdaptiveAccent::dominant(flat(AdaptiveAccent::largestSide + 1, 1, 0xFF0000FF)));
    EXPECT_FALSE(AdaptiveAccent::dominant(flat(1, 20000, 0xFF0000FF)));
}

TEST(AdaptiveAccent, LegibleSteps) {
    const RGB white = RGB::components(1, 1, 1), black = RGB::components(0, 0, 0);
    const RGB fallback = RGB::components(0.5, 0, 0.5);
    // Already legible: the first try, saturation capped at 0.62.
    RGB capped = AdaptiveAccent::legible(RGB::components(0, 0, 1), black, 1.5, fallback);
    EXPECT_NEAR(HSB::from(capped).s, 0.62, 1e-9);
    EXPECT_NEAR(HSB::from(capped).b, 1, 1e-9);
    // A dark blue on black is brightened in steps of 0.03 until the ratio holds.
    RGB brighter = AdaptiveAccent::legible(RGB::components(0, 0, 0.2), black, 3, fallback);
    double b = HSB::from(brighter).b;
    EXPECT_GE(brighter.contrast(black), 3);
    double steps = std::round((b - 0.2) / 0.03);
    EXPECT_GT(steps, 0);
    EXPECT_NEAR(b, 0.2 + 0.03 * steps, 1e-9);
    EXPECT_LT((HSB{2.0 / 3, 0.62, b - 0.03}.rgb().contrast(black)), 3);
    // On white, brightness 1 goes down at most to 0.28; a ratio it cannot reach gives the fallback.
    RGB at028 = HSB{0, 0.62, 1.0 - 0.03 * 24}.rgb();
    RGB reached = AdaptiveAccent::legible(RGB::components(1, 0, 0), white, at028.contrast(white), fallback);
    EXPECT_NEAR(HSB::from(reached).b, 0.28, 1e-9);
    EXPECT_EQ(AdaptiveAccent::legible(RGB::components(1, 0, 0), white, at028.contrast(white) + 0.01, fallback),
              fallback);
    // Brightness 0.1 on white is tried at 0.1, 0.07, then 0.06 for every later step.
    RGB dim = HSB{0, 0.5, 0.1}.rgb();
    HSB d = HSB::from(dim);
    RGB at007 = HSB{d.h, d.s, d.b - 0.03}.rgb(), at006 = HSB{d.h, d.s, 0.06}.rgb();
    EXPECT_NEAR(HSB::from(AdaptiveAccent::legible(dim, white, at007.contrast(white), fallback)).b, 0.07, 1e-9);
    EXPECT_NEAR(HSB::from(AdaptiveAccent::legible(dim, white, at006.contrast(white), fallback)).b, 0.06, 1e-9);
    EXPECT_EQ(AdaptiveAccent::legible(dim, white, at006.contrast(white) + 0.001, fallback), fallback);
}

TEST(AdaptiveAccent, GroundWashBounds) {
    const RGB orange = RGB::components(1, 0.55, 0.1);
    HSB dark = HSB::from(AdaptiveAccent::groundWash(orange, RGB::components(0.05, 0.05, 0.06)));
    EXPECT_LE(dark.b, 0.16 + 1e-9);
    EXPECT_LE(dark.s, 0.35 + 1e-9);
    EXPECT_NEAR(dark.h, HSB::from(orange).h, 1e-9);
    HSB light = HSB::from(AdaptiveAccent::groundWash(orange, RGB::components(0.97, 0.97, 0.96)));
    EXPECT_GE(light.b, 0.94 - 1e-9);
    EXPECT_LE(light.s, 0.35 + 1e-9);
    // A dim colour on a light base is lifted to 0.94.
    EXPECT_NEAR(HSB::from(AdaptiveAccent::groundWash(RGB::components(0.2, 0.1, 0.1), RGB::components(1, 1, 1))).b,
                0.94, 1e-9);
}

}  // namespace
}  // namespace orlen
