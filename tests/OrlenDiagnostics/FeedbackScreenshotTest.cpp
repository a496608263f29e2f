// Screenshot preparation on real pictures made with gdk-pixbuf: what passes
// unchanged, what is re-encoded and at which sizes, the bounds' floors, the
// orientation tag, transparency and bytes that are no picture.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <vector>
#include <memory>
#include <random>

#include "OrlenDiagnostics/FeedbackScreenshot.hpp"

namespace orlen {
namespace {

// Lets a unique_ptr drop its GObject reference, so a picture is released on every way out of a
// test. The pointer doesn't call this for null.
struct Unref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

// A gradient with `noise` (0..255) of random speckle in square blocks of
// `block` pixels (so that it survives shrinking); alpha `alpha` when given.
Pixbuf picture(int width, int height, int noise, std::optional<int> alpha = std::nullopt, int block = 1) {
    Pixbuf pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha.has_value(), 8, width, height));
    const int channels = gdk_pixbuf_get_n_channels(pixbuf.get());
    // Rows may be padded, so a row's start is found by the stride and not by width times channels.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
    // The fixed seed gives the same speckle on each run, and so stable file sizes for the tests
    // that compare them with a budget.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> speckle(0, std::max(noise, 0));
    // Rounded up so that a partial block at the edge has a colour too: 1000 pixels in blocks of 16
    // give 63 blocks across.
    const int across = (width + block - 1) / block;
    std::vector<std::array<int, 3>> blocks(static_cast<std::size_t>(across) * ((height + block - 1) / block));
    for (auto& b : blocks) b = {speckle(random), speckle(random), speckle(random)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With 63 blocks across, the pixel at x = 20, y = 35 lies in column 1 of row 2, which
            // is index 2 * 63 + 1 = 127.
            const auto& b = blocks[static_cast<std::size_t>(y / block) * across + x / block];
            guchar* p = pixels + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * channels;
            // Red rises to the right and green downwards, each with half the speckle on top, hence
            // the clamp at 255. Blue is speckle alone, so it's 0 throughout when noise is 0.
            p[0] = static_cast<guchar>(std::min(255, x * 255 / width + b[0] / 2));
            p[1] = static_cast<guchar>(std::min(255, y * 255 / height + b[1] / 2));
            p[2] = static_cast<guchar>(b[2]);
            if (alpha) p[3] = static_cast<guchar>(*alpha);
        }
    return pixbuf;
}

// Encodes a test picture in memory. The quality applies to JPEG alone; for other types it is
// ignored.
std::string encode(GdkPixbuf* pixbuf, const char* type, int quality = 90) {
    gchar* buffer = nullptr;
    gsize size = 0;
    const std::string q = std::to_string(quality);
    // The options are a list of names and values that must end with a null pointer.
    const bool saved = std::string(type) == "jpeg"
                           ? gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, "quality", q.c_str(), nullptr)
                           : gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
    EXPECT_TRUE(saved);
    // Copied out first, because the buffer belongs to the caller and is freed on the next line.
    std::string out(buffer, size);
    g_free(buffer);
    return out;
}

// Decodes bytes independently of the code under test. Bytes that are no picture give a null
// pointer.
Pixbuf decoded(const std::string& bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    // Closing tells the loader that no more data will come, so the decoding is finished before the
    // picture is fetched.
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the picture it returns, so a reference of our own is taken before the loader
    // is released; otherwise the picture would go with it.
    Pixbuf out(pixbuf ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr);
    g_object_unref(loader);
    return out;
}

bool isJPEG(const std::string& bytes) { return bytes.starts_with("\xFF\xD8\xFF"); }

// The JPEG with an Exif segment whose orientation tag is `orientation`.
std::string withOrientation(const std::string& jpeg, int orientation) {
    // The TIFF header: MM for big-endian numbers, the mark 2A and the offset 8, where the
    // directory starts right after these eight bytes.
    std::string tiff("MM\0\x2A\0\0\0\x08", 8);
    tiff += std::string("\0\x01", 2);                                            // one entry
    // Tag 0112 is the orientation, type 3 a 16-bit number, count 1. The value sits at the front of
    // its four-byte field, so two zero bytes follow it.
    tiff += std::string("\x01\x12\0\x03\0\0\0\x01\0", 9) + char(orientation) + std::string("\0\0", 2);
    tiff += std::string(4, '\0');                                                // no next IFD
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes but not the marker: 6 + 26 bytes of payload give
    // 34.
    const std::size_t length = payload.size() + 2;
    std::string segment = std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
    // Inserted right after the two-byte start marker, ahead of all other segments.
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// Shows when the bytes are left alone: a JPEG within the budget comes back byte for byte with no
// attempt recorded, while a PNG, or a JPEG just over the budget, is encoded again.
TEST(FeedbackScreenshot, AFittingJPEGGoesAsItIsAndEverythingElseIsReencoded) {
    const auto source = picture(1200, 800, 90);
    const std::string jpeg = encode(source.get(), "jpeg", 92);
    ASSERT_GT(jpeg.size(), 100'000u);
    ASSERT_LT(jpeg.size(), FeedbackScreenshot::defaultBudget);
    const auto same = FeedbackScreenshot::prepare(jpeg);
    EXPECT_TRUE(same.passedThrough);
    EXPECT_EQ(same.bytes, jpeg);
    EXPECT_TRUE(same.attempts.empty());

    // The same picture as PNG: JPEG at its own size, never enlarged to 1600.
    const auto png = FeedbackScreenshot::prepare(encode(source.get(), "png"));
    ASSERT_TRUE(png.bytes);
    EXPECT_TRUE(isJPEG(*png.bytes));
    ASSERT_EQ(png.attempts.size(), 1u);
    // The edge is 1200 because a picture smaller than the bound keeps its size; the first quality
    // tried is 80.
    EXPECT_EQ(png.attempts[0], (FeedbackScreenshot::Attempt{1200, 80, png.bytes->size()}));
    const auto out = decoded(*png.bytes);
    EXPECT_EQ(gdk_pixbuf_get_width(out.get()), 1200);
    EXPECT_EQ(gdk_pixbuf_get_height(out.get()), 800);

    // A JPEG over the budget is encoded again.
    const auto over = FeedbackScreenshot::prepare(jpeg, std::nullopt, jpeg.size() - 1);
    EXPECT_FALSE(over.passedThrough);
    ASSERT_TRUE(over.bytes);
    EXPECT_LT(over.bytes->size(), jpeg.size());
}

// Coarse speckle in 8 pixel blocks survives the shrinking, so even the last size stays above
// 16,000 bytes. The result is then the smallest attempt, over the budget though it is, and not a
// failure.
TEST(FeedbackScreenshot, APictureThatNeverFitsWalksFiveSizesAndGivesTheSmallest) {
    const auto noise = picture(4000, 3000, 255, std::nullopt, 8);
    const auto prepared = FeedbackScreenshot::prepare(encode(noise.get(), "jpeg"), std::nullopt, 16'000);
    ASSERT_TRUE(prepared.bytes);
    std::vector<std::pair<int, int>> walked;
    std::size_t smallest = SIZE_MAX;
    int smallestEdge = 0;
    for (const auto& attempt : prepared.attempts) {
        walked.emplace_back(attempt.edge, attempt.quality);
        EXPECT_GT(attempt.bytes, 16'000u);
        if (attempt.bytes < smallest) smallest = attempt.bytes, smallestEdge = attempt.edge;
    }
    // Each edge is three quarters of the one before, rounded down (675 gives 506), and the quality
    // falls by 10 each time until it stays at 50.
    EXPECT_EQ(walked, (std::vector<std::pair<int, int>>{{1600, 80}, {1200, 70}, {900, 60}, {675, 50}, {506, 50}}));
    EXPECT_EQ(prepared.bytes->size(), smallest);
    const auto out = decoded(*prepared.bytes);
    EXPECT_EQ(std::max(gdk_pixbuf_get_width(out.get()), gdk_pixbuf_get_height(out.get())), smallestEdge);
}

// The asked edge of 10 is raised to 64 and the asked budget of 1,000 to 16,000. One attempt is
// enough, although it's over 1,000 bytes, so the raised budget is the one that counts.
TEST(FeedbackScreenshot, TheBoundsHaveFloorsAndTheEdgeNeverGrows) {
    const auto noise = picture(1000, 600, 255, std::nullopt, 16);
    const auto tiny = FeedbackScreenshot::prepare(encode(noise.get(), "png"), 10, 1'000);
    ASSERT_EQ(tiny.attempts.size(), 1u);
    EXPECT_EQ(tiny.attempts[0].edge, 64);
    // Over the 1,000 asked, within the 16,000 it is raised to.
    EXPECT_GT(tiny.attempts[0].bytes, 1'000u);
    EXPECT_LE(tiny.attempts[0].bytes, 16'000u);

    // Three quarters, but not below 320: 450 gives 337, and 337 gives 320 instead of 252. An edge
    // already at or under 320 stays as it is, so 64 isn't raised to 320.
    struct Step {
        int edge, next;
    } steps[] = {{1600, 1200}, {1200, 900}, {900, 675}, {675, 506}, {800, 600},
                 {600, 450},   {450, 337},  {337, 320}, {320, 320}, {64, 64}};
    for (const auto& step : steps) EXPECT_EQ(FeedbackScreenshot::nextEdge(step.edge), step.next) << step.edge;
}

TEST(FeedbackScreenshot, OrientationTransparencyAndBytesThatAreNoPicture) {
    const auto wide = picture(2000, 1000, 40);
    // Orientation 6 asks for a quarter turn: 2000 x 1000 becomes 1000 x 2000 and then 800 x 1600
    // under the 1600 bound. Ignoring the tag would give 1600 x 800.
    const auto turned = FeedbackScreenshot::preparedScreenshot(withOrientation(encode(wide.get(), "jpeg"), 6));
    ASSERT_TRUE(turned);
    const auto upright = decoded(*turned);
    EXPECT_EQ(gdk_pixbuf_get_width(upright.get()), 800);
    EXPECT_EQ(gdk_pixbuf_get_height(upright.get()), 1600);

    // Fully transparent, with a first pixel that is black underneath. Merely dropping the alpha
    // would make it black; laid on white it comes out white.
    const auto clear = picture(100, 100, 0, 0);
    const auto flat = FeedbackScreenshot::preparedScreenshot(encode(clear.get(), "png"));
    ASSERT_TRUE(flat);
    const auto white = decoded(*flat);
    const guchar* p = gdk_pixbuf_read_pixels(white.get());
    // Not exactly 255, since JPEG is lossy.
    EXPECT_GE(std::min({p[0], p[1], p[2]}), 250);

    EXPECT_FALSE(FeedbackScreenshot::preparedScreenshot("this is not a picture, only words"));
    EXPECT_FALSE(FeedbackScreenshot::preparedScreenshot(""));
    // The probe reports the format and size of the bytes as given, before any scaling.
    const auto probe = FeedbackScreenshot::probe(encode(wide.get(), "png"));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->format, "png");
    EXPECT_EQ(probe->width, 2000);
}

}  // namespace
}  // namespace orlen
