#include <filesystem>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <zbar.h>

#include <ZXing/ReadBarcode.h>

#include "OrlenMarkKit/OrlenQRCode.hpp"
#include "QXMenuKit/Pictures.hpp"
#include "QXMenuKit/PinnedFont.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "support/Waits.hpp"

using namespace orlen;
using namespace zbar;
using qx::QXPixels;

namespace {

const std::string kPairing = "orlen://pair?u=https%3A%2F%2F192.168.1.20%3A7878&c=123456&n=Den%20Mac";

// A picture laid on the settings window's dark surface, as grey levels.
std::vector<std::uint8_t> onDarkSurface(const QXPixels& px) {
    std::vector<std::uint8_t> grey(static_cast<size_t>(px.width) * px.height);
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            const auto p = px.at(x, y);
            const double lum = (0.299 * p.r + 0.587 * p.g + 0.114 * p.b) * p.a / 255.0 + 30.0 * (255 - p.a) / 255.0;
            grey[static_cast<size_t>(y) * px.width + x] = static_cast<std::uint8_t>(std::lround(lum));
        }
    return grey;
}

// What zbar reads in a picture on the dark surface: the bytes of every QR
// code found, unconverted.
std::vector<std::string> decode(const QXPixels& px) {
    std::vector<std::uint8_t> grey = onDarkSurface(px);
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_BINARY, 1);
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, px.width, px.height);
    zbar_image_set_data(image, grey.data(), grey.size(), nullptr);
    std::vector<std::string> out;
    if (zbar_scan_image(scanner, image) > 0)
        for (const zbar_symbol_t* s = zbar_image_first_symbol(image); s; s = zbar_symbol_next(s))
            out.emplace_back(zbar_symbol_get_data(s), zbar_symbol_get_data_length(s));
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return out;
}

// What ZXing reads in the same picture: the bytes of the QR code found, if any.
std::vector<std::string> decodeZXing(const QXPixels& px) {
    const std::vector<std::uint8_t> grey = onDarkSurface(px);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const auto result = ZXing::ReadBarcode({grey.data(), px.width, px.height, ZXing::ImageFormat::Lum}, hints);
    if (!result.isValid()) return {};
    return {std::string(result.bytes().begin(), result.bytes().end())};
}

// The view's drawing of `text` in `width` × `height`, written as a PNG and read back.
QXPixels renderCode(const std::string& text, double fraction, double width, double height, const std::string& name,
                double pixelScale = 1) {
    const auto path = qx::test::picturePath(name + ".png");
    auto failure = qx::QXRender::png(path, width, height, pixelScale, [&](Gtk::Snapshot& s) {
        OrlenQRCode::draw(s, text, fraction, width, height, pixelScale);
    });
    EXPECT_FALSE(failure) << *failure;
    qx::test::keepPicture(path);
    return QXPixels::readPng(path).value_or(QXPixels{});
}

bool isInk(QXPixels::Pixel p) { return p.a == 255 && std::abs(p.r - 18) <= 1 && std::abs(p.g - 19) <= 1 && std::abs(p.b - 23) <= 1; }
bool isPaper(QXPixels::Pixel p) { return p == QXPixels::Pixel{255, 255, 255, 255}; }
bool isGold(QXPixels::Pixel p) { return std::abs(p.r - 0xC8) <= 3 && std::abs(p.g - 0xA8) <= 3 && std::abs(p.b - 0x72) <= 3; }

int countIf(const QXPixels& px, int x0, int y0, int x1, int y1, bool (*test)(QXPixels::Pixel)) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += test(px.at(x, y));
    return n;
}

TEST(OrlenQRCode, PairingLinksDecodeByteForByte) {
    struct Case {
        std::string text;
        double fraction;
        double side;
        double pixelScale;
    };
    const std::string name = "orlen://pair?u=https%3A%2F%2F10.0.0.7%3A7878&c=654321&n=D\xC3\xA9n Mac \xE2\x98\x95";
    // The settings pane's fraction and the largest one, at its size, at 120
    // px and at two pixels per unit, read by ZXing (what phone scanner apps
    // build on) and, at the largest fraction, by zbar too. (zbar refines its
    // grid by the central alignment pattern, which the badge covers; at the
    // smaller fraction it takes the mark's threads for it and reads nothing.)
    const Case cases[] = {
        {kPairing, 0.24, 240, 1}, {kPairing, 0.24, 200, 1}, {kPairing, 0.3, 360, 1}, {kPairing, 0.3, 120, 1},
        {kPairing, 0.3, 120, 2},  {name, 0.24, 240, 1},     {name, 0.3, 200, 1},     {"Dén Mac ☕", 0.24, 200, 1},
        {kPairing, 0.24, 120, 1},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " at " + std::to_string(c.fraction) + ", " + std::to_string(c.side));
        const QXPixels px = renderCode(c.text, c.fraction, c.side, c.side, "qr-decode-" + std::to_string(i++), c.pixelScale);
        ASSERT_EQ(px.width, static_cast<int>(c.side * c.pixelScale));
        EXPECT_EQ(decodeZXing(px), std::vector<std::string>{c.text});
        if (c.fraction == 0.3) { EXPECT_EQ(decode(px), std::vector<std::string>{c.text}); }
        // The badge is there, with the mark's gold play thread (too thin in
        // a badge under about 48 px to keep its colour whole).
        if (c.side * c.pixelScale * c.fraction >= 57) { EXPECT_GT(countIf(px, 0, 0, px.width, px.height, isGold), 0); }
    }
    // The UTF-8 bytes themselves are what the code holds.
    EXPECT_EQ(std::string("Dén Mac ☕"), "D\xC3\xA9n Mac \xE2\x98\x95");
}

// Whole pixels per module leave the code smaller than its square at most
// sizes (at 110 px, one pixel per module: 57 of 110 px). The badge is sized
// against the code, so it hides the same share of modules at every size and
// the code reads everywhere from 100 px up.
TEST(OrlenQRCode, EverySizeScansBecauseTheBadgeFollowsTheDrawnCode) {
    for (double fraction : {0.24, 0.3})
        for (int side = 100; side <= 480; side += 10) {
            SCOPED_TRACE(std::to_string(fraction) + " at " + std::to_string(side));
            const QXPixels px = renderCode(kPairing, fraction, side, side, "qr-size");
            EXPECT_EQ(decodeZXing(px), std::vector<std::string>{kPairing});
        }
    // At 110 px the badge is measured against the 57-pixel code: nothing of
    // the paper badge reaches past the middle third of the code.
    const QXPixels small = renderCode(kPairing, 0.3, 110, 110, "qr-size-110");
    const int code = 57, x0 = (110 - code) / 2;
    EXPECT_GT(countIf(small, x0 + 2 * code / 3 + 1, x0 + code / 3, x0 + code - 4, x0 + 2 * code / 3, isInk), 0);
}

TEST(OrlenQRCode, ModulesSitOnWholePixelsInsideAFourModuleMargin) {
    auto m = OrlenQRCode::modules(kPairing);
    ASSERT_TRUE(m);
    const int span = m->size + 2 * OrlenQRCode::quietZone;
    // Sizes that do and do not divide into whole modules, at 1 and 2 pixels per unit.
    for (auto [side, scale] : {std::pair{360.0, 1.0}, {157.5, 2.0}, {213.0, 1.0}}) {
        SCOPED_TRACE(side);
        const QXPixels px = renderCode(kPairing, 0, side, side, "qr-sharp-" + std::to_string(int(side)), scale);
        const int n = px.width;
        const int module = n / span;
        ASSERT_GE(module, 1);
        // Every pixel is ink or paper: no smoothing anywhere.
        EXPECT_EQ(countIf(px, 0, 0, n, n, isInk) + countIf(px, 0, 0, n, n, isPaper), n * n);
        // The first ink from each side lies at least four modules in.
        int first = n, last = -1;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if (isInk(px.at(x, y))) {
                    first = std::min({first, x, y});
                    last = std::max({last, x, y});
                }
        EXPECT_GE(first, 4 * module);
        EXPECT_LE(last, n - 1 - 4 * module);
        // The top-left finder pattern is 7 modules of ink across, on the grid.
        EXPECT_TRUE(isInk(px.at(first, first)));
        EXPECT_TRUE(isInk(px.at(first + 7 * module - 1, first)));
        EXPECT_TRUE(isPaper(px.at(first + 7 * module, first)));
        EXPECT_EQ(decode(px), std::vector<std::string>{kPairing});
    }
}

TEST(OrlenQRCode, ImagesArePureInkOnPaperAtTheirScale) {
    auto m = OrlenQRCode::modules(kPairing);
    ASSERT_TRUE(m);
    auto image = OrlenQRCode::image(kPairing, 12);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->get_width(), m->size * 12);
    EXPECT_EQ(image->get_height(), m->size * 12);
    EXPECT_EQ(OrlenQRCode::image(kPairing, 12), image) << "kept for the same text";

    const int w = image->get_width();
    std::vector<std::uint8_t> bgra(static_cast<size_t>(w) * w * 4);
    gdk_texture_download(image->gobj(), bgra.data(), static_cast<gsize>(w) * 4);
    int ink = 0, paper = 0;
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
            const bool dark = m->at(x / 12, y / 12);
            if (dark && p[0] == 23 && p[1] == 19 && p[2] == 18 && p[3] == 255) ++ink;
            if (!dark && p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255) ++paper;
        }
    EXPECT_EQ(ink + paper, w * w) << "each pixel is its module's ink or paper";

    const auto path = qx::test::picturePath("qr-image-12.png");
    ASSERT_TRUE(image->save_to_png(path.string()));
    QXPixels px = QXPixels::readPng(path).value();
    // A margin of paper lets the reader find the code on any ground.
    QXPixels framed;
    framed.width = framed.height = w + 96;
    framed.rgba.assign(static_cast<size_t>(framed.width) * framed.height * 4, 255);
    for (int y = 0; y < w; ++y)
        std::copy_n(&px.rgba[static_cast<size_t>(y) * w * 4], w * 4,
                    &framed.rgba[(static_cast<size_t>(y + 48) * framed.width + 48) * 4]);
    EXPECT_EQ(decode(framed), std::vector<std::string>{kPairing});

    EXPECT_FALSE(OrlenQRCode::image(kPairing, 0));
    EXPECT_FALSE(OrlenQRCode::image("", 12));
    EXPECT_FALSE(OrlenQRCode::modules(""));
    // Beyond what a code at level H holds (1,273 bytes).
    EXPECT_TRUE(OrlenQRCode::modules(std::string(1273, 'x')));
    EXPECT_FALSE(OrlenQRCode::modules(std::string(1274, 'x')));
}

TEST(OrlenQRCode, NoCodeShowsTheFailureTextUnderTheBadge) {
    for (const std::string& text : {std::string(), std::string(5000, 'x')}) {
        SCOPED_TRACE(text.size());
        const QXPixels px = renderCode(text, 0.24, 240, 240, "qr-failure-" + std::to_string(text.size()));
        const int badge = static_cast<int>(240 * 0.24);
        const int b0 = 120 - badge / 2, b1 = 120 + badge / 2;
        // No code square: the corners stay clear.
        EXPECT_EQ(px.at(5, 5).a, 0);
        EXPECT_EQ(px.at(234, 234).a, 0);
        // Text in ink on both sides of the badge, on the middle line.
        auto dark = [](QXPixels::Pixel p) { return p.a > 128 && p.r < 100; };
        int leftInk = 0, rightInk = 0;
        for (int y = b0; y < b1; ++y) {
            for (int x = 0; x < b0; ++x) leftInk += dark(px.at(x, y));
            for (int x = b1; x < 240; ++x) rightInk += dark(px.at(x, y));
        }
        EXPECT_GT(leftInk, 10);
        EXPECT_GT(rightInk, 10);
        // The badge over it: paper with the mark.
        EXPECT_TRUE(isPaper(px.at(b0 + 3, 120)));
        EXPECT_GT(countIf(px, b0, b0, b1, b1, isGold), 0);
    }
}

TEST(OrlenQRCode, BadgeSizeIsBounded) {
    const QXPixels capped = renderCode(kPairing, 0.6, 300, 300, "qr-fraction-0.6");
    const QXPixels most = renderCode(kPairing, 0.3, 300, 300, "qr-fraction-0.3");
    EXPECT_EQ(capped.rgba, most.rgba) << "0.6 is drawn as 0.3";
    EXPECT_EQ(decode(capped), std::vector<std::string>{kPairing});

    const QXPixels none = renderCode(kPairing, 0, 300, 300, "qr-fraction-0");
    EXPECT_EQ(countIf(none, 0, 0, 300, 300, isGold), 0);
    EXPECT_EQ(renderCode(kPairing, -1, 300, 300, "qr-fraction-negative").rgba, none.rgba);
    EXPECT_EQ(renderCode(kPairing, NAN, 300, 300, "qr-fraction-nan").rgba, none.rgba);

    ASSERT_TRUE(gtk_init_check());
    Gtk::init_gtkmm_internals();
    OrlenQRCode view(kPairing, 0.6);
    EXPECT_EQ(view.markFraction(), 0.3);
    view.setMarkFraction(0.24);
    EXPECT_EQ(view.markFraction(), 0.24);
}

TEST(OrlenQRCode, ViewDrawsACentredSquareOfItsShorterSide) {
    ASSERT_TRUE(gtk_init_check());
    Gtk::init_gtkmm_internals();
    Gtk::Window window;
    window.set_default_size(360, 200);
    OrlenQRCode view(kPairing, 0.24);
    window.set_child(view);
    window.present();
    ASSERT_TRUE(orlen::test::waitFrames(GTK_WIDGET(view.gobj())));
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(view.gobj()), GTK_ACCESSIBLE_ROLE_IMG));
    char* wrong = gtk_test_accessible_check_property(GTK_ACCESSIBLE(view.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                                     "Pairing code, as a QR code");
    EXPECT_EQ(wrong, nullptr) << wrong;
    g_free(wrong);

    const auto path = qx::test::picturePath("qr-view-wide.png");
    ASSERT_FALSE(qx::QXRender::png(path, view));
    qx::test::keepPicture(path);
    const QXPixels px = QXPixels::readPng(path).value();
    const int w = px.width, h = px.height;
    ASSERT_GT(w, h);
    const int left = (w - h) / 2;
    // Clear beside the square, paper at its corners.
    EXPECT_EQ(countIf(px, 0, 0, left - 1, h, [](QXPixels::Pixel p) { return p.a > 0; }), 0);
    EXPECT_EQ(countIf(px, w - left + 1, 0, w, h, [](QXPixels::Pixel p) { return p.a > 0; }), 0);
    EXPECT_TRUE(isPaper(px.at(left + 1, 1)));
    EXPECT_TRUE(isPaper(px.at(w - left - 2, h - 2)));
    EXPECT_EQ(decodeZXing(px), std::vector<std::string>{kPairing});

    // A new text redraws it; an empty one shows the failure text.
    view.setText("");
    ASSERT_TRUE(orlen::test::waitFrames(GTK_WIDGET(view.gobj())));
    ASSERT_FALSE(qx::QXRender::png(path, view));
    const QXPixels empty = QXPixels::readPng(path).value();
    EXPECT_TRUE(decodeZXing(empty).empty());
    EXPECT_EQ(empty.at(left + 1, 1).a, 0);
}

}  // namespace

