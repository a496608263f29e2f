#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>
#include <pangomm/layout.h>

#include "Pictures.hpp"
#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXRender.hpp"

using namespace qx;

namespace {

const QXColor kRed = QXColor::hex(0xC0392B);
const QXColor kInk = QXColor::hex(0x000000);

TEST(QXPath, ContinuousRoundedRectangle) {
    const QXRect r{10, 20, 100, 60};
    QXPath smooth;
    smooth.addRoundedRect(r, 10, true);
    QXPath round;
    round.addRoundedRect(r, 10, false);
    EXPECT_EQ(smooth.bounds(), r);
    EXPECT_EQ(round.bounds(), r);
    // The smooth corner leaves the straight edge at 1.6 × the radius; the
    // circular one at the radius.
    EXPECT_EQ(smooth.start(), (QXPoint{10 + 16, 20}));
    EXPECT_EQ(round.start(), (QXPoint{10 + 10, 20}));
    // Both pass through the same point on the corner's diagonal: the middle of
    // one of their curves.
    auto nearest = [](const QXPath& p, QXPoint target) {
        double best = 1e9;
        QXPoint from{};
        for (const auto& e : p.elements()) {
            if (e.op == QXPath::Op::curve) {
                QXPoint mid{(from.x + 3 * e.p[0].x + 3 * e.p[1].x + e.p[2].x) / 8,
                            (from.y + 3 * e.p[0].y + 3 * e.p[1].y + e.p[2].y) / 8};
                best = std::min(best, std::hypot(mid.x - target.x, mid.y - target.y));
            }
            if (e.op != QXPath::Op::close) from = e.op == QXPath::Op::curve ? e.p[2] : e.p[0];
        }
        return best;
    };
    const double diag = 10 - 10 / std::sqrt(2.0);
    const QXPoint topRight45{110 - diag, 20 + diag};
    EXPECT_LT(nearest(round, topRight45), 1e-9);
    EXPECT_LT(nearest(smooth, topRight45), 1e-9);
    // Too small a box for the smoothing: the corner reaches half the short side only.
    QXPath tight;
    tight.addRoundedRect({0, 0, 30, 20}, 8, true);
    EXPECT_EQ(tight.start(), (QXPoint{10, 0}));
    // A radius beyond half the short side is a capsule end.
    QXPath capsule;
    capsule.addRoundedRect({0, 0, 60, 20}, 40, true);
    EXPECT_EQ(capsule.start(), (QXPoint{10, 0}));
    QXRect b = capsule.bounds();
    EXPECT_NEAR(b.minX(), 0, 1e-9);
    EXPECT_NEAR(b.minY(), 0, 1e-9);
    EXPECT_NEAR(b.maxX(), 60, 1e-9);
    EXPECT_NEAR(b.maxY(), 20, 1e-9);
    // Corners of their own: a sheet rounds the top only.
    QXPath sheet;
    sheet.addRoundedRect({0, 0, 100, 100}, QXCorners{18, 18, 0, 0}, true);
    bool squareBottomRight = false;
    for (const auto& e : sheet.elements())
        if (e.op == QXPath::Op::line && e.p[0] == QXPoint{100, 100}) squareBottomRight = true;
    EXPECT_TRUE(squareBottomRight);
    QXPath none;
    none.addRoundedRect({0, 0, 0, 10}, 4);
    EXPECT_TRUE(none.empty());
}

TEST(QXRect, AspectFilledCoversTheFrameCentredAndKeepsThePicturesShape) {
    struct Case {
        QXRect frame;
        double w, h;
        QXRect want;
    };
    const Case cases[] = {
        {{0, 0, 100, 100}, 200, 100, {-50, 0, 200, 100}},     // wide: the sides stand out
        {{0, 0, 100, 100}, 50, 100, {0, -50, 100, 200}},      // tall: top and bottom stand out
        {{10, 20, 160, 90}, 16, 9, {10, 20, 160, 90}},        // the same shape: the frame itself
        {{10, 20, 160, 90}, 400, 400, {10, -15, 160, 160}},   // offset frames keep their centre
        {{0, 0, 100, 100}, 0, 100, {0, 0, 100, 100}},         // no size: nothing to scale
    };
    for (const auto& c : cases) {
        const QXRect got = c.frame.aspectFilled(c.w, c.h);
        EXPECT_DOUBLE_EQ(got.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(got.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(got.width, c.want.width) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(got.height, c.want.height) << c.w << "x" << c.h;
    }
}

TEST(QXPaint, FillsStrokesRingsAndClips) {
    // Shapes on a transparent ground at one pixel per point; the rectangle
    // (10, 10, 40, 40) with radius 10 is the subject of every case.
    const QXRect box{10, 10, 40, 40};
    struct Case {
        const char* name;
        void (*draw)(Gtk::Snapshot&, const QXRect&);
        struct Probe {
            int x, y, minAlpha, maxAlpha;
        } probes[5];
    };
    const Case cases[] = {
        {"fill",
         [](Gtk::Snapshot& s, const QXRect& b) { QXPaint::roundedFill(s, b, 10, kRed); },
         {{30, 30, 255, 255}, {10, 30, 255, 255}, {10, 10, 0, 0}, {9, 30, 0, 0}, {50, 30, 0, 0}}},
        {"inside stroke 1",
         [](Gtk::Snapshot& s, const QXRect& b) { QXPaint::insideStroke(s, b, 10, 1, kInk); },
         {{10, 30, 250, 255}, {9, 30, 0, 0}, {11, 30, 0, 3}, {30, 30, 0, 0}, {49, 30, 250, 255}}},
        {"inside stroke 1.5",
         [](Gtk::Snapshot& s, const QXRect& b) { QXPaint::insideStroke(s, b, 10, 1.5, kInk); },
         {{10, 30, 250, 255}, {11, 30, 110, 145}, {9, 30, 0, 0}, {12, 30, 0, 3}, {30, 49, 250, 255}}},
        {"ring 6",
         [](Gtk::Snapshot& s, const QXRect& b) { QXPaint::ring(s, b, 10, 6, kInk); },
         {{7, 30, 250, 255}, {12, 30, 250, 255}, {6, 30, 0, 3}, {13, 30, 0, 3}, {30, 30, 0, 0}}},
        {"clip",
         [](Gtk::Snapshot& s, const QXRect& b) {
             QXPaint::pushClip(s, b, 10);
             QXPaint::roundedFill(s, {0, 0, 60, 60}, 0, kRed);
             QXPaint::popClip(s);
         },
         {{30, 30, 255, 255}, {10, 10, 0, 0}, {5, 30, 0, 0}, {55, 55, 0, 0}, {49, 30, 255, 255}}},
        {"opacity 0.55",
         [](Gtk::Snapshot& s, const QXRect& b) {
             QXPaint::pushOpacity(s, 0.55);
             QXPaint::roundedFill(s, b, 10, kRed);
             QXPaint::popOpacity(s);
         },
         {{30, 30, 138, 143}, {20, 20, 138, 143}, {9, 30, 0, 0}, {50, 50, 0, 0}, {45, 30, 138, 143}}},
        {"shadow",
         [](Gtk::Snapshot& s, const QXRect& b) {
             QXPaint::outsetShadow(s, b, 14, QXColor::hex(0).opacity(0.5), 0, 6, 16);
         },
         // Nothing inside the shape; more shadow below it than above.
         {{30, 30, 0, 0}, {30, 53, 40, 128}, {30, 7, 1, 40}, {30, 20, 0, 0}, {59, 59, 0, 60}}},
    };
    for (const auto& c : cases) {
        std::string file = std::string("paint-") + c.name + ".png";
        for (auto& ch : file)
            if (ch == ' ') ch = '-';
        auto path = test::picturePath(file);
        ASSERT_FALSE(QXRender::png(path, 60, 60, 1, [&](Gtk::Snapshot& s) { c.draw(s, box); }));
        test::keepPicture(path);
        auto px = QXPixels::readPng(path);
        ASSERT_TRUE(px);
        for (const auto& p : c.probes) {
            int a = px->at(p.x, p.y).a;
            EXPECT_GE(a, p.minAlpha) << c.name << " at " << p.x << "," << p.y;
            EXPECT_LE(a, p.maxAlpha) << c.name << " at " << p.x << "," << p.y;
        }
    }
}

TEST(QXPaint, ShadowedDrawingsLookAsUnderTheToolkitsOwnShadow) {
    // Each inside a card's rounded clip several times its size, as the home
    // tiles draw their names and seals: the shadow blurred over the drawing's
    // surroundings only gives the pixels of the toolkit's shadow blurred over
    // the whole clip.
    struct Case {
        const char* name;
        double dx, dy, radius;
        bool text;
    };
    const Case cases[] = {
        {"text, radius 12 down 2", 0, 2, 12, true},  {"text, radius 16 down 2", 0, 2, 16, true},
        {"mark, radius 6 down 1", 0, 1, 6, false},   {"text, radius 30 up 3 right 5", 5, -3, 30, true},
        {"mark, radius 9 left 2", -2, 0, 9, false},
    };
    auto layout = QXText::layout("Paramount+", QXFont{28, 800}, 180, QXTextAlign::center);
    for (const auto& c : cases) {
        const QXColor shade = QXColor::hex(0).opacity(0.6);
        auto content = [&](Gtk::Snapshot& s) {
            if (c.text)
                QXPaint::text(s, layout, {40.5, 46}, QXColor::hex(0xFFFFFF));
            else
                QXPaint::roundedFill(s, {200, 14, 18, 18}, 9, kRed);
        };
        auto card = [&](const QXPaint::Draw& shadowed) {
            return QXRender::pixels(260, 140, 1, [&](Gtk::Snapshot& s) {
                QXPaint::pushClip(s, {4, 4, 252, 132}, 12);
                QXPaint::roundedFill(s, {0, 0, 260, 140}, 0, QXColor::hex(0x3355AA));
                shadowed(s);
                QXPaint::popClip(s);
            });
        };
        const QXPixels kit = card([&](Gtk::Snapshot& s) { QXPaint::shadowed(s, shade, c.dx, c.dy, c.radius, content); });
        const QXPixels toolkit = card([&](Gtk::Snapshot& s) {
            const GskShadow shadow{{0, 0, 0, 0.6f}, float(c.dx), float(c.dy), float(c.radius)};
            gtk_snapshot_push_shadow(s.gobj(), &shadow, 1);
            content(s);
            gtk_snapshot_pop(s.gobj());
        });
        const QXPixels bare = card(content);
        ASSERT_EQ(kit.width, 260) << c.name;
        EXPECT_TRUE(kit.rgba == toolkit.rgba) << c.name;
        EXPECT_FALSE(kit.rgba == bare.rgba) << c.name << ": no shadow drawn";
    }
}

TEST(QXPaint, TextAtAbsolutePixelSizes) {
    // The same text at twice the size is twice as tall and about twice as wide,
    // whatever the desktop's DPI.
    auto small = QXText::measure(QXText::layout("Settings", QXFont::system(13)));
    auto large = QXText::measure(QXText::layout("Settings", QXFont::system(26)));
    EXPECT_NEAR(large.height / small.height, 2.0, 0.1);
    EXPECT_NEAR(large.width / small.width, 2.0, 0.1);
    EXPECT_GT(small.height, 13);
    EXPECT_LT(small.height, 20);
    auto bold = QXText::measure(QXText::layout("Settings", QXFont::system(13, 700)));
    EXPECT_GT(bold.width, small.width);

    // Drawn into a box: ink only inside it, cut with an ellipsis when too long.
    const QXRect box{10, 10, 80, 20};
    QXPixels px = QXRender::pixels(100, 40, 1, [&](Gtk::Snapshot& s) {
        QXPaint::text(s, "A long option label that cannot fit", QXFont::system(13), box, kInk);
    });
    ASSERT_EQ(px.width, 100);
    int inked = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            if (px.at(x, y).a > 0) {
                ++inked;
                EXPECT_GE(x, 10);
                EXPECT_LT(x, 90);
            }
    EXPECT_GT(inked, 50);
    auto cut = QXText::layout("A long option label that cannot fit", QXFont::system(13), 80);
    EXPECT_TRUE(pango_layout_is_ellipsized(cut->gobj()));
    EXPECT_LE(QXText::measure(cut).width, 80.5);

    // Trailing alignment puts the ink at the right end of the box.
    QXPixels right = QXRender::pixels(100, 40, 1, [&](Gtk::Snapshot& s) {
        QXPaint::text(s, "42", QXFont{13, 400, true}, box, kInk, QXTextAlign::trailing);
    });
    int minX = 100;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            if (right.at(x, y).a > 0) minX = std::min(minX, x);
    EXPECT_GT(minX, 60);
}

}  // namespace
