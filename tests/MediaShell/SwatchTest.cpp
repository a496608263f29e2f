/*
 * Renders each palette to a PNG and reads it back, so colour conversion, drawing and PNG output
 * are checked together against the palette's own numbers. The list of named colours and the
 * palette's readable pairs drive both halves: drawing walks them to paint, and the test walks them
 * again to know what to expect. The two halves share the functions that turn an index into a
 * rectangle, so a layout change moves the paint and the sampled points together. The picture must
 * be written before it can be copied or sampled.
 */
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "MediaShell/Palette.hpp"
#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "support/TestEnv.hpp"

using orlen::Palette;
using orlen::RGB;
using namespace qx;

namespace {

// The position in this list decides a colour's chip, both when drawn and when sampled. The sixteen
// entries exactly fill the two rows of eight that the sheet allows for; a seventeenth would start
// at y 172, on top of the first pair row.
std::vector<std::pair<std::string, RGB>> colours(const Palette& p) {
    return {{"background", p.background},     {"surface", p.surface},         {"textPrimary", p.textPrimary},
            {"textSecondary", p.textSecondary}, {"accent", p.accent},         {"accentText", p.accentText},
            {"onAccent", p.onAccent},         {"link", p.link},               {"online", p.online},
            {"offline", p.offline},           {"progressTrack", p.progressTrack}, {"progressFill", p.progressFill},
            {"signedIn", p.signedIn},         {"successText", p.successText}, {"warningText", p.warningText},
            {"failureText", p.failureText}};
}

QXColor shown(const RGB& c) {
    auto rgba = c.displayColor();
    return {rgba.get_red(), rgba.get_green(), rgba.get_blue(), rgba.get_alpha()};
}

// Rounds to the nearest 8-bit value, halves upwards: 0.5 gives 127.5 + 0.5, so 128. A plain cast
// would cut it to 127.
int channel(double c) { return static_cast<int>(c * 255 + 0.5); }

// One sheet per palette: its background, a chip per colour named in the
// palette's own primary text, and each readable pair as text on its ground.
constexpr double kChip = 56, kLabel = 18, kGap = 8, kPairRow = 30;

// With the constants above this is 520 by 750. The 19 is room for pair rows, not a count taken
// from the palette.
struct Sheet {
    double width = kGap + 8 * (kChip + kGap);
    double height = kGap + 2 * (kChip + kLabel + kGap) + 19 * kPairRow + kGap;
};

// Index 9 is row 1, column 1, so its chip starts at x 72, y 90. The row step includes the label's
// height, the column step does not.
QXRect chipRect(int i) {
    int row = i / 8, col = i % 8;
    return {kGap + col * (kChip + kGap), kGap + row * (kChip + kLabel + kGap), kChip, kChip};
}

// Row 0 starts at y 172 and row 18 ends at 738, inside the sheet. A row 19 would end at 768, past
// the bottom edge.
QXRect pairRect(int i) {
    return {kGap, kGap + 2 * (kChip + kLabel + kGap) + i * kPairRow, Sheet().width - 2 * kGap, kPairRow - 4};
}

void drawSheet(Gtk::Snapshot& s, const Palette& p) {
    Sheet sheet;
    QXPaint::roundedFill(s, {0, 0, sheet.width, sheet.height}, 0, shown(p.background));
    auto list = colours(p);
    for (size_t i = 0; i < list.size(); ++i) {
        QXRect chip = chipRect(static_cast<int>(i));
        QXPaint::roundedFill(s, chip, 8, shown(list[i].second));
        QXPaint::insideStroke(s, chip, 8, 1, shown(p.textSecondary).opacity(0.5));
        // The label box is a gap wider than its chip, so it reaches to where the next label
        // begins.
        QXPaint::text(s, list[i].first, QXFont::system(9), {chip.x, chip.maxY() + 2, chip.width + kGap, kLabel - 4},
                      shown(p.textPrimary));
    }
    auto pairs = p.readablePairs();
    for (size_t i = 0; i < pairs.size(); ++i) {
        QXRect row = pairRect(static_cast<int>(i));
        QXPaint::roundedFill(s, row, 6, shown(pairs[i].bg));
        char ratio[32];
        snprintf(ratio, sizeof ratio, "%.2f (min %.1f)", pairs[i].fg.contrast(pairs[i].bg), pairs[i].min);
        QXPaint::text(s, pairs[i].label, QXFont::system(13, 600), {row.x + 10, row.y, row.width - 160, row.height},
                      shown(pairs[i].fg));
        // This box starts at the x where the label's box ends, so the two texts have separate
        // space, and the pixel count in the test does not reach the ratio.
        QXPaint::text(s, ratio, QXFont{13, 400, true}, {row.maxX() - 150, row.y, 140, row.height},
                      shown(pairs[i].fg), QXTextAlign::trailing);
    }
}

TEST(PaletteSwatch, BothPalettesCheckedByPixel) {
    auto folder = orlen::test::freshFolder("swatches");
    for (const Palette& p : Palette::all()) {
        auto path = folder / ("palette-" + p.name + ".png");
        Sheet sheet;
        // A false result means the picture was written. ASSERT ends the test here, because nothing
        // below works without the file.
        ASSERT_FALSE(QXRender::png(path, sheet.width, sheet.height, 1, [&](Gtk::Snapshot& s) { drawSheet(s, p); }));
        if (const char* keep = std::getenv("ORLEN_TEST_PICTURES")) {
            std::filesystem::create_directories(keep);
            std::filesystem::copy_file(path, std::filesystem::path(keep) / path.filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        auto px = QXPixels::readPng(path);
        // Stops before px is dereferenced with nothing in it.
        ASSERT_TRUE(px) << path;
        // Each chip's middle is exactly the colour's 8-bit channels, opaque.
        auto list = colours(p);
        for (size_t i = 0; i < list.size(); ++i) {
            QXRect chip = chipRect(static_cast<int>(i));
            auto got = px->at(static_cast<int>(chip.midX()), static_cast<int>(chip.midY()));
            const RGB& c = list[i].second;
            EXPECT_EQ(got, (QXPixels::Pixel{channel(c.r), channel(c.g), channel(c.b), 255}))
                << p.name << " " << list[i].first;
        }
        // The ground between chips is the background.
        auto ground = px->at(2, 2);
        // The point (2, 2) lies in the 8-wide margin before the first chip.
        EXPECT_EQ(ground, (QXPixels::Pixel{channel(p.background.r), channel(p.background.g),
                                           channel(p.background.b), 255}));
        // Each pair row holds its ground and, in its text, pixels of its
        // foreground colour.
        auto pairs = p.readablePairs();
        for (size_t i = 0; i < pairs.size(); ++i) {
            QXRect row = pairRect(static_cast<int>(i));
            // At x 12 this is left of the label, which starts at 18, and the middle height keeps
            // it clear of the rounded corners.
            auto bg = px->at(static_cast<int>(row.x + 4), static_cast<int>(row.midY()));
            EXPECT_EQ(bg, (QXPixels::Pixel{channel(pairs[i].bg.r), channel(pairs[i].bg.g), channel(pairs[i].bg.b),
                                           255}))
                << p.name << " " << pairs[i].label;
            // Glyph edges blend into the ground, so pixels within 3 of the foreground on each
            // channel are counted, and more than 20 are asked for rather than an exact shape.
            int fgPixels = 0;
            for (int y = static_cast<int>(row.y); y < static_cast<int>(row.maxY()); ++y)
                for (int x = static_cast<int>(row.x + 10); x < static_cast<int>(row.x + 200); ++x) {
                    auto q = px->at(x, y);
                    if (std::abs(q.r - channel(pairs[i].fg.r)) <= 3 && std::abs(q.g - channel(pairs[i].fg.g)) <= 3 &&
                        std::abs(q.b - channel(pairs[i].fg.b)) <= 3)
                        ++fgPixels;
                }
            EXPECT_GT(fgPixels, 20) << p.name << " " << pairs[i].label;
        }
    }
}

}  // namespace
