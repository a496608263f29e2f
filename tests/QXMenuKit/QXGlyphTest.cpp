#include <cmath>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "Pictures.hpp"
#include "QXMenuKit/QXGlyph.hpp"
#include "QXMenuKit/QXGlyphView.hpp"
#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXRender.hpp"

using namespace qx;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The end points of a path's straight figures, in order.
std::vector<QXPoint> points(const QXPath& p) {
    std::vector<QXPoint> out;
    for (const auto& e : p.elements())
        if (e.op == QXPath::Op::move || e.op == QXPath::Op::line) out.push_back(e.p[0]);
    return out;
}

void expectPoints(const std::vector<QXPoint>& got, const std::vector<QXPoint>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << what << " point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << what << " point " << i;
    }
}

TEST(QXGlyph, CasesInOrderAndHashable) {
    const char* names[] = {"check", "chevronDown", "chevronLeft", "chevronRight", "calendar", "clock", "search"};
    ASSERT_EQ(QXGlyph::allCases.size(), 7u);
    std::unordered_set<QXGlyph> set;
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_STREQ(QXGlyph(QXGlyph::allCases[i]).name(), names[i]);
        set.insert(QXGlyph::allCases[i]);
    }
    EXPECT_EQ(set.size(), 7u);
    EXPECT_EQ(QXGlyph(QXGlyph::check), QXGlyph::check);
    EXPECT_NE(QXGlyph(QXGlyph::check), QXGlyph::clock);
}

TEST(QXGlyph, FitsTheGridIntoA48By24Rectangle) {
    // s = 1 and the grid is centred across: grid (x, y) lands at (12 + x, y).
    const QXRect r{0, 0, 48, 24};
    auto g = [](double x, double y) { return QXPoint{12 + x, y}; };
    EXPECT_EQ(QXGlyph(QXGlyph::check).path(r).start(), (QXPoint{17, 12.5}));
    expectPoints(points(QXGlyph(QXGlyph::check).path(r)), {g(5, 12.5), g(10, 17), g(19, 7)}, "check");
    expectPoints(points(QXGlyph(QXGlyph::chevronDown).path(r)), {g(6, 9), g(12, 15), g(18, 9)}, "chevronDown");
    expectPoints(points(QXGlyph(QXGlyph::chevronLeft).path(r)), {g(15, 6), g(9, 12), g(15, 18)}, "chevronLeft");
    expectPoints(points(QXGlyph(QXGlyph::chevronRight).path(r)), {g(9, 6), g(15, 12), g(9, 18)}, "chevronRight");

    // Circles: the box of the figure, then the straight figures after it.
    QXPath clock = QXGlyph(QXGlyph::clock).path(r);
    auto hand = points(clock);
    ASSERT_EQ(hand.size(), 4u);  // the circle's start, then the hand
    EXPECT_EQ(hand[0], g(12, 3.5));
    expectPoints({hand.begin() + 1, hand.end()}, {g(12, 7.5), g(12, 12), g(15, 14)}, "clock hand");
    EXPECT_EQ(clock.bounds(), (QXRect{15.5, 3.5, 17, 17}));

    QXPath search = QXGlyph(QXGlyph::search).path(r);
    auto handle = points(search);
    ASSERT_EQ(handle.size(), 3u);
    expectPoints({handle.begin() + 1, handle.end()}, {g(15, 15), g(20, 20)}, "search handle");
    QXPath lens;
    lens.addEllipse({16, 4, 13, 13});
    EXPECT_EQ(lens.bounds(), (QXRect{16, 4, 13, 13}));

    // The calendar: its body first, then the header rule and the two rings,
    // which start above the body and end inside it.
    QXPath calendar = QXGlyph(QXGlyph::calendar).path(r);
    std::vector<QXPoint> moves;
    for (const auto& e : calendar.elements())
        if (e.op == QXPath::Op::move) moves.push_back(e.p[0]);
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_EQ(moves[0].y, 5);
    auto tail = points(calendar);
    expectPoints({tail.end() - 6, tail.end()}, {g(3.5, 10), g(20.5, 10), g(8, 3), g(8, 7), g(16, 3), g(16, 7)},
                 "calendar lines");
    EXPECT_EQ(calendar.bounds(), (QXRect{15.5, 3, 17, 17.5}));
}

TEST(QXGlyph, ScalesByTheShorterSideAndCentres) {
    struct Case {
        QXRect rect;
        double s, left, top;
    };
    const Case cases[] = {
        {{0, 0, 24, 24}, 1, 0, 0},
        {{10, 20, 48, 48}, 2, 10, 20},
        {{0, 0, 10, 40}, 10.0 / 24, 0, 15},
        {{-8, 4, 16, 16}, 16.0 / 24, -8, 4},
    };
    for (const auto& c : cases) {
        QXPoint start = QXGlyph(QXGlyph::check).path(c.rect).start();
        EXPECT_NEAR(start.x, c.left + 5 * c.s, 1e-9);
        EXPECT_NEAR(start.y, c.top + 12.5 * c.s, 1e-9);
        EXPECT_NEAR(QXGlyph::lineWidth(c.rect, 2), 2 * c.s, 1e-12);
    }
    // Every figure stays inside the grid square.
    for (auto kind : QXGlyph::allCases) {
        QXRect b = QXGlyph(kind).path({0, 0, 48, 24}).bounds();
        EXPECT_GE(b.minX(), 12 - 1e-9) << QXGlyph(kind).name();
        EXPECT_LE(b.maxX(), 36 + 1e-9) << QXGlyph(kind).name();
        EXPECT_GE(b.minY(), -1e-9) << QXGlyph(kind).name();
        EXPECT_LE(b.maxY(), 24 + 1e-9) << QXGlyph(kind).name();
    }
}

TEST(QXGlyph, ChevronsAreOneChevronTurned) {
    const QXRect r{0, 0, 24, 24};
    const QXPoint c{12, 12};
    auto down = points(QXGlyph(QXGlyph::chevronDown).path(r));
    // Down turned by half a turn points up.
    expectPoints(points(QXGlyph(QXGlyph::chevronDown).path(r).rotated(kPi, c)), {{18, 15}, {12, 9}, {6, 15}},
                 "chevron up");
    // Left turned a quarter back, and right a quarter on (drawn the other way), are down.
    expectPoints(points(QXGlyph(QXGlyph::chevronLeft).path(r).rotated(-kPi / 2, c)), down, "left to down");
    auto right = points(QXGlyph(QXGlyph::chevronRight).path(r).rotated(kPi / 2, c));
    expectPoints({right.rbegin(), right.rend()}, down, "right to down");
}

// The stroke width across one row through the clock's upright hand: the sum of
// the coverage of the pixels round it.
double measuredHandWidth(const QXPixels& px, double size) {
    double s = size / 24;
    int row = static_cast<int>(std::floor(9.5 * s));
    double sum = 0;
    for (int x = static_cast<int>(std::floor(8 * s)); x < static_cast<int>(std::ceil(16 * s)); ++x)
        sum += px.at(x, row).a / 255.0;
    return sum;
}

TEST(QXGlyphView, StrokeWidthIsMeasuredOnTheGrid) {
    struct Case {
        double size, weight, width;
    };
    const Case cases[] = {{16, 2, 16 * 2 / 24.0}, {16, 2.4, 1.6}, {24, 3, 3}, {48, 2, 4}};
    for (const auto& c : cases) {
        char name[64];
        snprintf(name, sizeof name, "clock-%g-%g.png", c.size, c.weight);
        auto path = test::picturePath(name);
        ASSERT_FALSE(QXRender::png(path, c.size, c.size, 1, [&](Gtk::Snapshot& s) {
            QXGlyphView::draw(s, QXGlyph::clock, c.size, c.weight, QXColor::hex(0x000000), c.size, c.size);
        }));
        auto px = QXPixels::readPng(path);
        ASSERT_TRUE(px);
        ASSERT_EQ(px->width, static_cast<int>(c.size));
        EXPECT_NEAR(measuredHandWidth(*px, c.size), c.width, 0.06) << c.size << " / " << c.weight;
    }
}

TEST(QXGlyphView, SizeZeroDrawsNothingAndTheCanvasIsCentred) {
    QXPixels empty = QXRender::pixels(16, 16, 1, [](Gtk::Snapshot& s) {
        QXGlyphView::draw(s, QXGlyph::search, 0, 2, QXColor::hex(0xFF0000), 16, 16);
    });
    ASSERT_EQ(empty.width, 16);
    for (size_t i = 3; i < empty.rgba.size(); i += 4) ASSERT_EQ(empty.rgba[i], 0) << "pixel " << i / 4;

    // A 16-point chevron in a 48 × 24 slot sits in its middle: nothing drawn
    // left of x 16 or right of x 32.
    QXPixels slot = QXRender::pixels(48, 24, 1, [](Gtk::Snapshot& s) {
        QXGlyphView::draw(s, QXGlyph::chevronDown, 16, 2, QXColor::hex(0x000000), 48, 24);
    });
    int inked = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 48; ++x) {
            if (!slot.at(x, y).a) continue;
            ++inked;
            EXPECT_GE(x, 16);
            EXPECT_LT(x, 32);
        }
    EXPECT_GT(inked, 10);
}

TEST(QXGlyphView, SheetOfAllGlyphs) {
    // Every glyph at the kit's sizes, light ink on the dark panel and back,
    // for a person to look at; each cell must carry ink of its own colour.
    const double cell = 40;
    const QXColor panels[2] = {QXColor::hex(0xFFFFFF), QXColor::hex(0x1D1B18)};
    const QXColor inks[2] = {QXColor::hex(0x1F1E1C), QXColor::hex(0xEEEAE4)};
    auto path = test::picturePath("glyphs.png");
    ASSERT_FALSE(QXRender::png(path, cell * 7, cell * 2, 2, [&](Gtk::Snapshot& s) {
        for (int row = 0; row < 2; ++row) {
            QXPaint::roundedFill(s, {0, row * cell, cell * 7, cell}, 0, panels[row]);
            for (int i = 0; i < 7; ++i)
                QXPaint::glyph(s, QXGlyph::allCases[i], {i * cell, row * cell, cell, cell}, 24, 2, inks[row],
                               0);
        }
    }));
    test::keepPicture(path);
    auto px = QXPixels::readPng(path);
    ASSERT_TRUE(px);
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 7; ++i) {
            int inkLike = 0;
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 80; ++x) {
                    auto p = px->at(i * 80 + x, row * 80 + y);
                    int want = row == 0 ? 0x1F : 0xEE;
                    if (std::abs(p.r - want) <= 2) ++inkLike;
                }
            EXPECT_GT(inkLike, 40) << QXGlyph(QXGlyph::allCases[i]).name() << " row " << row;
        }
}

}  // namespace
