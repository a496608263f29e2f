// Artwork with its corners rounded ahead of drawing: the coverage of the
// corner pixels, the middle of a larger picture kept, premultiplied pixels in
// the texture's byte order, a picture that would need scaling refused, the
// glyph's card, and the image surface that the cairo renderer paints.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <gdk/gdk.h>

#include "MediaShell/RoundedPicture.hpp"
#include "support/ProgramDisplay.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

struct Pixel {
    int r, g, b, a;
};

// The texture's pixels as R, G, B, A (premultiplied).
std::vector<Pixel> pixelsOf(const Glib::RefPtr<Gdk::Texture>& t) {
    const int w = t->get_width(), h = t->get_height();
    std::vector<guchar> raw(std::size_t(w) * std::size_t(h) * 4);
    gdk_texture_download(t->gobj(), raw.data(), gsize(w) * 4);
    std::vector<Pixel> out;
    for (std::size_t i = 0; i < raw.size(); i += 4) out.push_back({raw[i + 2], raw[i + 1], raw[i], raw[i + 3]});
    return out;
}

TEST(RoundedPicture, CornerCoverage) {
    struct Row {
        int x, y;
        double expected;
    };
    // A 20 × 30 rectangle rounded at 6.
    const std::vector<Row> rows = {
        {0, 0, 0},     // the corner itself lies outside the curve
        {19, 29, 0},   // and so does the opposite one
        {6, 0, 1},     // past the curve along an edge
        {0, 15, 1},    // the middle of a side
        {10, 15, 1},   // the middle
        {1, 1, 0.14},  // across the curve: a share
        {5, 5, 1},     // inside the curve
        {-1, 15, 0},   // outside the rectangle
    };
    for (const auto& r : rows)
        EXPECT_NEAR(RoundedPicture::coverage(r.x, r.y, 20, 30, 6), r.expected, 0.01) << r.x << "," << r.y;
    EXPECT_EQ(RoundedPicture::coverage(0, 0, 20, 30, 0), 1) << "no radius, no rounding";
}

TEST(RoundedPicture, CoverKeepsTheMiddleAndRoundsTheCorners) {
    // 10 × 20, the top and bottom 2 rows red, the rest blue, half transparent
    // in the last column.
    auto pb = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, true, 8, 10, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) {
            guint8* p = pb->get_pixels() + y * pb->get_rowstride() + x * 4;
            const bool band = y < 2 || y >= 18;
            p[0] = band ? 255 : 0, p[1] = 0, p[2] = band ? 0 : 255, p[3] = x == 9 ? 128 : 255;
        }
    auto t = RoundedPicture::cover(pb, 10, 16, 3);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->get_width(), 10);
    ASSERT_EQ(t->get_height(), 16);
    auto px = pixelsOf(t);
    const auto at = [&](int x, int y) { return px[std::size_t(y) * 10 + std::size_t(x)]; };
    // The middle 16 rows: no red band left.
    EXPECT_EQ(at(5, 3).b, 255);
    EXPECT_EQ(at(5, 3).r, 0);
    EXPECT_EQ(at(5, 0).b, 255) << "the top row was the picture's third";
    EXPECT_EQ(at(0, 0).a, 0) << "corner cut away";
    EXPECT_EQ(at(0, 15).a, 0);
    EXPECT_GT(at(0, 1).a, 0);
    EXPECT_LT(at(0, 1).a, 255) << "the curve is smoothed";
    // Premultiplied: half-transparent blue keeps its half.
    EXPECT_EQ(at(9, 8).a, 128);
    EXPECT_EQ(at(9, 8).b, 128);

    // A picture that would need scaling is left to the caller.
    EXPECT_FALSE(RoundedPicture::cover(pb, 20, 40, 3));
    EXPECT_FALSE(RoundedPicture::cover(pb, 8, 16, 3)) << "neither side matches";
    EXPECT_FALSE(RoundedPicture::cover(Glib::RefPtr<Gdk::Pixbuf>(), 10, 16, 3));
}

TEST(RoundedPicture, CardIsTheColourWithRoundedCorners) {
    const RGB grey = RGB::components(0.2, 0.4, 0.6);
    auto t = RoundedPicture::card(12, 18, 4, grey);
    ASSERT_TRUE(t);
    EXPECT_EQ(RoundedPicture::card(12, 18, 4, grey), t) << "one card per size and colour";
    auto px = pixelsOf(t);
    const auto& mid = px[9 * 12 + 6];
    EXPECT_EQ(mid.r, 51);
    EXPECT_EQ(mid.g, 102);
    EXPECT_EQ(mid.b, 153);
    EXPECT_EQ(mid.a, 255);
    EXPECT_EQ(px[0].a, 0);
    EXPECT_EQ(px[11].a, 0);
    EXPECT_NE(RoundedPicture::card(12, 18, 4, RGB::components(0.2, 0.4, 0.7)), t);
}

TEST(RoundedPicture, SurfaceSharesThePixelsAndOutlivesTheTexture) {
    auto pb = Gdk::Pixbuf::create(Gdk::Colorspace::RGB, false, 8, 14, 21);
    pb->fill(0x3366cc00);
    auto t = RoundedPicture::cover(pb, 14, 21, 5);
    ASSERT_TRUE(t);
    cairo_surface_t* surface = RoundedPicture::surfaceOf(t);
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(cairo_image_surface_get_format(surface), CAIRO_FORMAT_ARGB32);
    ASSERT_EQ(cairo_image_surface_get_width(surface), 14);
    ASSERT_EQ(cairo_image_surface_get_height(surface), 21);
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<guchar> downloaded(std::size_t(stride) * 21);
    gdk_texture_download(t->gobj(), downloaded.data(), gsize(stride));
    const guchar* shared = cairo_image_surface_get_data(surface);
    EXPECT_TRUE(std::equal(downloaded.begin(), downloaded.end(), shared)) << "the texture's own pixels, corners too";
    EXPECT_NE(RoundedPicture::surfaceOf(RoundedPicture::card(12, 18, 4, RGB::components(0.1, 0.2, 0.3))), nullptr);

    // A surface still held (as a drawing that painted it holds it) keeps its
    // pixels after the texture goes.
    cairo_surface_reference(surface);
    t.reset();
    EXPECT_TRUE(std::equal(downloaded.begin(), downloaded.end(), cairo_image_surface_get_data(surface)));
    cairo_surface_destroy(surface);

    // A texture made elsewhere has none.
    EXPECT_EQ(RoundedPicture::surfaceOf(Gdk::Texture::create_for_pixbuf(pb)), nullptr);
    EXPECT_EQ(RoundedPicture::surfaceOf({}), nullptr);
}

}  // namespace
}  // namespace orlen
