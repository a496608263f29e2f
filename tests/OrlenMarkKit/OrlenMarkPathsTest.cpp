/*
 * Checks the mark's stroke tables, boxes and palettes as plain numbers, without drawing anything.
 * Two small helpers reduce a path to its end points and to a length, and the tests compare those
 * with exact coordinates. Several tests address strokes by fixed index: 0 to 16 are the base
 * layer, 17 and 18 the play thread, 19 to 56 the crossings in pairs, 57 and 58 the triangle, 59
 * and 60 the stand. Adding or moving a stroke therefore means renumbering in more than one test.
 */
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "OrlenMarkKit/OrlenMarkPaths.hpp"

using namespace orlen;
using qx::QXPath;
using qx::QXPoint;
using qx::QXRect;

namespace {

// The end points of a path's segments, in order (curves by their end).
std::vector<QXPoint> ends(const QXPath& p) {
    // Other operations add no point, so a closing segment would not show up here. For a curve,
    // p[0] and p[1] are the control points and p[2] is the end.
    std::vector<QXPoint> out;
    for (const auto& e : p.elements()) {
        if (e.op == QXPath::Op::move || e.op == QXPath::Op::line) out.push_back(e.p[0]);
        if (e.op == QXPath::Op::curve) out.push_back(e.p[2]);
    }
    return out;
}

// Meant for a path of one move and one line, as the crossings are: (348, 244.5) to (348, 287.5)
// gives 43.
double length(const QXPath& p) {
    auto pts = ends(p);
    EXPECT_EQ(pts.size(), 2u);
    return std::hypot(pts[1].x - pts[0].x, pts[1].y - pts[0].y);
}

TEST(OrlenMarkPaths, StrokesInPaintingOrder) {
    const auto& s = OrlenMarkPaths::strokes();
    // Fatal on a mismatch, because the fixed indices below run up to 60.
    ASSERT_EQ(s.size(), 61u);
    ASSERT_EQ(OrlenMarkPaths::wordStrokes().size(), 5u);

    // Roles in order: the base layer, the play thread, the crossings, the
    // triangle again, the stand.
    const std::vector<std::string> base = {"frame", "v0", "v1", "v4", "v3", "v3", "vT", "v2", "v2",
                                           "h0",    "h1", "h1", "h2", "h2", "h3", "h3", "h4"};
    for (size_t i = 0; i < base.size(); ++i) {
        EXPECT_EQ(s[i].role, base[i]) << i;
        EXPECT_FALSE(s[i].halo) << i;
    }
    const std::vector<std::string> crossings = {"v0", "v0", "v0", "v1", "v1", "vT", "vT", "vT", "v3", "v3",
                                                "v3", "v4", "v4", "h1", "h1", "h3", "h3", "h2", "h2"};
    // Crossing k takes two slots, its halo at 19 + 2k and its thread at 20 + 2k. The last, k = 18,
    // fills 55 and 56, just before the triangle.
    for (size_t k = 0; k < crossings.size(); ++k) {
        EXPECT_EQ(s[19 + 2 * k].role, crossings[k]);
        EXPECT_EQ(s[20 + 2 * k].role, crossings[k]);
    }
    for (size_t i : {17, 18, 57, 58}) EXPECT_EQ(s[i].role, "play") << i;
    EXPECT_EQ(s[59].role, "stand");
    EXPECT_EQ(s[60].role, "stand");
    EXPECT_EQ(s[59].width, 15);
    EXPECT_EQ(s[60].width, 13);

    // Halos: the play thread's, the crossings' and the triangle's, all 35 wide
    // and each followed by its 27-wide thread.
    int halos = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (!s[i].halo) continue;
        ++halos;
        EXPECT_EQ(s[i].width, 35) << i;
        // A halo in the last place would have no thread after it, so this stops the test before
        // s[i + 1] is read.
        ASSERT_LT(i + 1, s.size());
        EXPECT_FALSE(s[i + 1].halo) << i;
        EXPECT_EQ(s[i + 1].width, 27) << i;
        EXPECT_EQ(s[i + 1].role, s[i].role) << i;
    }
    // One for the play thread, 19 for the crossings and one for the triangle.
    EXPECT_EQ(halos, 21);
    // The play thread is one path twice.
    EXPECT_EQ(s[17].path.elements().size(), s[18].path.elements().size());
    EXPECT_EQ(ends(s[17].path), ends(s[18].path));

    // The top and bottom threads leave the left part to the play thread.
    EXPECT_EQ(s[9].path.start(), (QXPoint{500, 266}));
    EXPECT_EQ(s[16].path.start(), (QXPoint{500, 519}));
    EXPECT_EQ(s[0].path.bounds(), (QXRect{241.5, 200.5, 540, 386}));
}

TEST(OrlenMarkPaths, CrossingHalosAreShorterThanTheirThreads) {
    const auto& s = OrlenMarkPaths::strokes();
    for (size_t i = 19; i < 57; i += 2) {
        const auto halo = ends(s[i].path), thread = ends(s[i + 1].path);
        EXPECT_NEAR(length(s[i].path), 43, 1e-9) << i;
        EXPECT_NEAR(length(s[i + 1].path), 47, 1e-9) << i;
        // Same crossing, drawn from the smaller coordinate to the larger.
        EXPECT_EQ(halo[0].x + halo[1].x, thread[0].x + thread[1].x) << i;
        EXPECT_EQ(halo[0].y + halo[1].y, thread[0].y + thread[1].y) << i;
        EXPECT_LE(halo[0].x, halo[1].x);
        EXPECT_LE(halo[0].y, halo[1].y);
    }
    EXPECT_EQ(ends(s[19].path), (std::vector<QXPoint>{{348, 244.5}, {348, 287.5}}));
    EXPECT_EQ(ends(s[20].path), (std::vector<QXPoint>{{348, 242.5}, {348, 289.5}}));
}

TEST(OrlenMarkPaths, QuadraticCurvesAreKeptExactly) {
    // The play path's first curve, from (469, 266) with control (491, 266) to
    // (508.8, 278.9): the cubic must pass through the quadratic's points.
    const QXPath& play = OrlenMarkPaths::strokes()[18].path;
    QXPoint from{};
    const QXPath::Element* curve = nullptr;
    // Stops at the first curve before updating `from`, which thus still holds the point where that
    // curve starts.
    for (const auto& e : play.elements()) {
        if (e.op == QXPath::Op::curve) {
            curve = &e;
            break;
        }
        from = e.p[0];
    }
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(from, (QXPoint{469, 266}));
    // Two cubics that agree at four different parameters are the same curve, so four samples are
    // enough. At t = 0.5 both forms should give (489.95, 269.225).
    for (double t : {0.1, 0.25, 0.5, 0.9}) {
        const double u = 1 - t;
        const QXPoint q{u * u * 469 + 2 * u * t * 491 + t * t * 508.8, u * u * 266 + 2 * u * t * 266 + t * t * 278.9};
        const QXPoint a = curve->p[0], b = curve->p[1], c = curve->p[2];
        const QXPoint k{u * u * u * from.x + 3 * u * u * t * a.x + 3 * u * t * t * b.x + t * t * t * c.x,
                        u * u * u * from.y + 3 * u * u * t * a.y + 3 * u * t * t * b.y + t * t * t * c.y};
        EXPECT_NEAR(k.x, q.x, 1e-9) << t;
        EXPECT_NEAR(k.y, q.y, 1e-9) << t;
    }
    auto pts = ends(play);
    EXPECT_EQ(pts.front(), (QXPoint{251, 266}));
    EXPECT_EQ(pts.back(), (QXPoint{251, 519}));
}

TEST(OrlenMarkPaths, BoxesAndPalettes) {
    EXPECT_EQ(OrlenMarkPaths::bounds.unite(OrlenMarkPaths::wordBounds), OrlenMarkPaths::lockupBounds);
    EXPECT_LT(OrlenMarkPaths::wordClip.minX(), OrlenMarkPaths::wordBounds.minX());
    EXPECT_GT(OrlenMarkPaths::wordClip.maxX(), OrlenMarkPaths::wordBounds.maxX());
    EXPECT_EQ(OrlenMarkPaths::wordClip.minY(), OrlenMarkPaths::wordBounds.minY());
    EXPECT_EQ(OrlenMarkPaths::wordClip.height, OrlenMarkPaths::wordBounds.height);

    EXPECT_EQ(OrlenMarkPaths::shipped, "V5-ember");
    EXPECT_EQ(OrlenMarkPaths::palettes().size(), 3u);
    // An unknown name gives null, while "C1-white" is a known palette with no entries. Callers can
    // tell the two apart.
    EXPECT_EQ(OrlenMarkPaths::palette("C2-unknown"), nullptr);
    ASSERT_NE(OrlenMarkPaths::palette("C1-white"), nullptr);
    EXPECT_TRUE(OrlenMarkPaths::palette("C1-white")->empty());
    EXPECT_EQ(*OrlenMarkPaths::palette("C9-brellin"), (OrlenMarkPalette{{"play", 0xFF00F1}, {"vT", 0xFF00F1}}));
    EXPECT_EQ(*OrlenMarkPaths::palette(OrlenMarkPaths::shipped),
              (OrlenMarkPalette{{"play", 0xC8A872}, {"vT", 0xC8A872}}));
}

TEST(OrlenMarkPaths, LettersAreStraightAndStandInTheWordBox) {
    const auto& words = OrlenMarkPaths::wordStrokes();
    const QXRect box = OrlenMarkPaths::wordBounds;
    // The extreme start values let the first letter replace them, and let it pass the
    // left-to-right check with no letter before it.
    double top = 1e9, bottom = -1e9, previousRight = -1e9;
    for (size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(words[i].role, "word" + std::to_string(i));
        EXPECT_EQ(words[i].width, 9);
        for (const auto& e : words[i].path.elements())
            EXPECT_TRUE(e.op == QXPath::Op::move || e.op == QXPath::Op::line) << "letter " << i;
        const QXRect b = words[i].path.bounds();
        // The stroke's own half width stays inside the box across.
        EXPECT_GE(b.minX() - 4.5, box.minX() - 1e-9) << i;
        EXPECT_LE(b.maxX() + 4.5, box.maxX() + 1e-9) << i;
        // Up and down, the path's own bounds are compared, with no half width added as there is
        // across.
        EXPECT_GE(b.minY(), box.minY()) << i;
        EXPECT_LE(b.maxY(), box.maxY()) << i;
        EXPECT_GT(b.minX(), previousRight) << "letters left to right";
        previousRight = b.maxX();
        top = std::min(top, b.minY());
        bottom = std::max(bottom, b.maxY());
    }
    // These are the extremes over all the letters together, so one letter alone may span less.
    EXPECT_EQ(top, 709);
    EXPECT_EQ(bottom, 791);
    // The first and last letters reach the box's sides with their strokes.
    EXPECT_EQ(words.front().path.bounds().minX() - 4.5, box.minX());
    EXPECT_EQ(words.back().path.bounds().maxX() + 4.5, box.maxX());
}

TEST(OrlenMarkPaths, TablesAreBuiltOnceWhenFirstTouchedFromManyThreads) {
    // Sized before the threads start, so the vector never reallocates and each thread writes only
    // its own element.
    std::vector<const void*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            // Odd threads ask for the word strokes and even ones for the mark's. The addresses are
            // kept, not the contents, since equal addresses show that every caller got the same
            // table.
            seen[i] = i % 2 ? static_cast<const void*>(&OrlenMarkPaths::wordStrokes())
                            : static_cast<const void*>(&OrlenMarkPaths::strokes());
        });
    // All threads must finish before `seen` is read.
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], i % 2 ? static_cast<const void*>(&OrlenMarkPaths::wordStrokes())
                                 : static_cast<const void*>(&OrlenMarkPaths::strokes()));
    EXPECT_EQ(OrlenMarkPaths::strokes().size(), 61u);
}

}  // namespace
