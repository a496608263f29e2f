#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "OrlenMarkKit/OrlenMarkArt.hpp"
#include "OrlenMarkKit/OrlenMarkArtView.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/Pictures.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "support/Waits.hpp"

using namespace orlen;
using qx::QXColor;
using qx::QXPixels;
using qx::QXPoint;
using qx::QXRect;

namespace {

const QXColor kInk = QXColor::hex(0x202830);
const QXColor kGround = QXColor::hex(0x10E040);  // found in no palette
const QXColor kGold = QXColor::hex(0xC8A872);

OrlenMarkArt art(OrlenMarkArt::Variant v, std::string palette = "V5-ember",
                 std::optional<OrlenPlayColor> play = std::nullopt) {
    return {v, kInk, kGround, std::move(palette), play};
}

// The mark drawn at one pixel per unit into `width` × `height`, kept as a PNG.
QXPixels render(const OrlenMarkArt& a, double width, double height, const std::string& name) {
    const auto path = qx::test::picturePath(name + ".png");
    auto failure = qx::QXRender::png(path, width, height, 1, [&](Gtk::Snapshot& s) {
        a.snapshot(s, {0, 0, width, height}, 1);
    });
    EXPECT_FALSE(failure) << *failure;
    qx::test::keepPicture(path);
    return QXPixels::readPng(path).value_or(QXPixels{});
}

// The pixel under an artboard point, for a canvas where the box fits at scale 1.
QXPixels::Pixel atArtboard(const QXPixels& px, const OrlenMarkArt& a, QXPoint p) {
    const auto fit = a.fit(px.width, px.height);
    const QXPoint v = fit.map(p);
    return px.at(static_cast<int>(std::floor(v.x)), static_cast<int>(std::floor(v.y)));
}

::testing::AssertionResult near(QXPixels::Pixel got, QXColor want, int tolerance = 2) {
    auto ch = [](double c) { return static_cast<int>(std::lround(c * 255)); };
    const int d = std::max({std::abs(got.r - ch(want.r)), std::abs(got.g - ch(want.g)), std::abs(got.b - ch(want.b)),
                            std::abs(got.a - 255)});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << got.r << ", " << got.g << ", " << got.b << ", " << got.a
                                         << ") is not (" << ch(want.r) << ", " << ch(want.g) << ", " << ch(want.b)
                                         << ")";
}

// Points in artboard units that only one stroke covers.
const QXPoint kThreadV0{348, 230};      // the thread "v0" between the frame and the top thread
const QXPoint kThreadVT{472, 296};      // "vT" below the play thread
const QXPoint kPlayLeft{300, 266};      // the play thread near the screen's edge
const QXPoint kPlayRight{620, 362};     // the play thread on the triangle's upper side
const QXPoint kPlayHalo{300, 250.5};    // the play thread's halo, beyond its thread
const QXPoint kCrossingGap{348, 314};   // the halo of "h1" over "v0"
const QXPoint kFrame{600, 200.5};       // the screen's top edge
const QXPoint kStand{512, 620};         // the stand's neck
// A stem of each letter of the name.
const QXPoint kLetters[] = {{240, 750}, {379, 770}, {504, 740}, {619, 730}, {738, 760}};

TEST(OrlenMarkArt, VariantsAndFit) {
    EXPECT_EQ(OrlenMarkArt::variantFromRaw("icon"), OrlenMarkArt::Variant::icon);
    EXPECT_EQ(OrlenMarkArt::variantFromRaw("lockup"), OrlenMarkArt::Variant::lockup);
    EXPECT_FALSE(OrlenMarkArt::variantFromRaw("Icon"));
    EXPECT_EQ(OrlenMarkArt::rawValue(OrlenMarkArt::Variant::lockup), "lockup");
    EXPECT_NEAR(OrlenMarkArt::aspectRatio(OrlenMarkArt::Variant::icon), 555.0 / 462, 1e-12);
    EXPECT_NEAR(OrlenMarkArt::aspectRatio(OrlenMarkArt::Variant::lockup), 573.5 / 598, 1e-12);

    // Fitted whole and centred along the long side.
    struct Case {
        OrlenMarkArt::Variant v;
        double w, h;
        QXRect box;  // the variant's box in view coordinates
    };
    const double iconW = 100 * 555.0 / 462;
    const Case cases[] = {
        {OrlenMarkArt::Variant::icon, 300, 100, {(300 - iconW) / 2, 0, iconW, 100}},
        {OrlenMarkArt::Variant::icon, 555, 924, {0, 231, 555, 462}},
        {OrlenMarkArt::Variant::lockup, 573.5, 598, {0, 0, 573.5, 598}},
        {OrlenMarkArt::Variant::lockup, 1147, 2000, {0, (2000 - 1196) / 2.0, 1147, 1196}},
    };
    for (const Case& c : cases) {
        const auto f = art(c.v).fit(c.w, c.h);
        const QXRect got = f.map(OrlenMarkArt::box(c.v));
        EXPECT_NEAR(got.x, c.box.x, 1e-9);
        EXPECT_NEAR(got.y, c.box.y, 1e-9);
        EXPECT_NEAR(got.width, c.box.width, 1e-9);
        EXPECT_NEAR(got.height, c.box.height, 1e-9);
    }

    // The play rectangle: from the screen's inner edge to the triangle's
    // point, from the top thread to the bottom thread.
    const QXRect play = art(OrlenMarkArt::Variant::icon).playRect({1, 0, 0});
    EXPECT_NEAR(play.minX(), 251, 1e-9);
    EXPECT_NEAR(play.minY(), 266, 1e-9);
    EXPECT_NEAR(play.maxY(), 519, 1e-9);
    EXPECT_NEAR(play.maxX(), 661.1 + 2 * 0.25 * (666 - 661.1), 1e-9);  // the blunt point's crest
    const QXRect half = art(OrlenMarkArt::Variant::icon).playRect({0.5, 10, 20});
    EXPECT_NEAR(half.minX(), 251 * 0.5 + 10, 1e-9);
    EXPECT_NEAR(half.minY(), 266 * 0.5 + 20, 1e-9);
}

TEST(OrlenMarkArt, IconFitsAWideCanvasAtFullHeightCentred) {
    const auto a = art(OrlenMarkArt::Variant::icon);
    const QXPixels px = render(a, 300, 100, "mark-icon-300x100");
    ASSERT_EQ(px.width, 300);
    ASSERT_EQ(px.height, 100);
    const int left = static_cast<int>(std::floor((300 - 100 * 555.0 / 462) / 2));
    const int right = 300 - left;
    int inkTop = 0, inkBottom = 0, outside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x) {
            const bool painted = px.at(x, y).a > 0;
            if ((x < left || x >= right) && painted) ++outside;
            if (y == 0 && painted) ++inkTop;
            if (y == 99 && painted) ++inkBottom;
        }
    EXPECT_EQ(outside, 0) << "the margins beside the mark stay transparent";
    EXPECT_GT(inkTop, 50) << "the screen's top edge is on the first row";
    EXPECT_GT(inkBottom, 5) << "the stand's foot is on the last row";
    // The frame's left and right edges touch the mark's box.
    EXPECT_GT(px.at(left + 1, 50).a, 200);
    EXPECT_GT(px.at(right - 2, 50).a, 200);
}

TEST(OrlenMarkArt, PalettesColourThreadsAndHalosTakeTheGround) {
    struct Case {
        const char* palette;
        QXColor play;  // the colour of "play" and "vT"
    };
    const Case cases[] = {{"V5-ember", kGold}, {"C9-brellin", QXColor::hex(0xFF00F1)}, {"C1-white", kInk},
                          {"no such palette", kInk}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.palette);
        const auto a = art(OrlenMarkArt::Variant::icon, c.palette);
        const QXPixels px = render(a, 555, 462, std::string("mark-palette-") + c.palette);
        EXPECT_TRUE(near(atArtboard(px, a, kThreadV0), kInk));
        EXPECT_TRUE(near(atArtboard(px, a, kFrame), kInk));
        EXPECT_TRUE(near(atArtboard(px, a, kStand), kInk));
        EXPECT_TRUE(near(atArtboard(px, a, kThreadVT), c.play));
        EXPECT_TRUE(near(atArtboard(px, a, kPlayLeft), c.play));
        EXPECT_TRUE(near(atArtboard(px, a, kPlayRight), c.play));
        EXPECT_TRUE(near(atArtboard(px, a, kPlayHalo), kGround));
        EXPECT_TRUE(near(atArtboard(px, a, kCrossingGap), kGround));
        // Nothing outside the strokes: the middle of an empty cell.
        EXPECT_EQ(atArtboard(px, a, {382, 361}).a, 0);
    }
}

TEST(OrlenMarkArt, GradientPlayColoursFollowTheThreadAcross) {
    for (auto play : {OrlenPlayColor::brellin, OrlenPlayColor::rainbow, OrlenPlayColor::brellinReversed}) {
        SCOPED_TRACE(std::string(play.rawValue()));
        const auto a = art(OrlenMarkArt::Variant::icon, "V5-ember", play);
        const QXPixels px = render(a, 555, 462, "mark-gradient-" + std::string(play.rawValue()));
        const auto fit = a.fit(555, 462);
        const auto style = play.style(a.playRect(fit));
        // "vT" at x 472 takes the gradient's colour there, not its first.
        const QXColor atVT = style.colorAt(fit.map(kThreadVT));
        EXPECT_TRUE(near(atArtboard(px, a, kThreadVT), atVT, 3));
        EXPECT_FALSE(near(atArtboard(px, a, kThreadVT), style.colors.front(), 20));
        EXPECT_TRUE(near(atArtboard(px, a, kPlayLeft), style.colorAt(fit.map(kPlayLeft)), 3));
        EXPECT_TRUE(near(atArtboard(px, a, kPlayRight), style.colorAt(fit.map(kPlayRight)), 3));
        // The palette's gold is gone from the play roles; the rest keeps its colours.
        EXPECT_TRUE(near(atArtboard(px, a, kThreadV0), kInk));
        EXPECT_TRUE(near(atArtboard(px, a, kPlayHalo), kGround));
        EXPECT_TRUE(near(atArtboard(px, a, kCrossingGap), kGround));
    }
}

TEST(OrlenMarkArt, LettersTakeTheLetterColoursOnlyInTheLockup) {
    const auto hues = OrlenPlayColor::brellinHues();
    const double w = 574, h = 598;

    struct Case {
        std::optional<OrlenPlayColor> play;
        bool lettered;
        bool reversed;
    };
    const Case cases[] = {
        {std::nullopt, false, false},
        {OrlenPlayColor::brellinLettered, true, false},
        {OrlenPlayColor::brellinReversedLettered, true, true},
        {OrlenPlayColor::brellinReversed, false, false},
        {OrlenPlayColor::brellinLettersGoldPlay, true, false},
    };
    for (const Case& c : cases) {
        const std::string name = c.play ? std::string(c.play->rawValue()) : "none";
        SCOPED_TRACE(name);
        const auto a = art(OrlenMarkArt::Variant::lockup, "V5-ember", c.play);
        const QXPixels px = render(a, w, h, "mark-lockup-" + name);
        for (size_t i = 0; i < 5; ++i) {
            const QXColor want = c.lettered ? hues[c.reversed ? 4 - i : i] : kInk;
            EXPECT_TRUE(near(atArtboard(px, a, kLetters[i]), want)) << "letter " << i;
            EXPECT_EQ(a.letterColor(i), want) << "letter " << i;
        }
        // Flat tops: nothing of the N's pointed joins above the cap height.
        for (int x = 0; x < px.width; ++x) {
            const QXPoint above = a.fit(w, h).map(QXPoint{0, 708});
            EXPECT_EQ(px.at(x, static_cast<int>(above.y)).a, 0) << "x " << x;
            if (px.at(x, static_cast<int>(above.y)).a) break;
        }
    }

    // A solid play thread with the colours moved into the word.
    const auto gold = art(OrlenMarkArt::Variant::lockup, "C1-white", OrlenPlayColor::brellinLettersGoldPlay);
    const QXPixels px = render(gold, w, h, "mark-lockup-gold-play");
    for (QXPoint p : {kThreadVT, kPlayLeft, kPlayRight}) EXPECT_TRUE(near(atArtboard(px, gold, p), kGold));
    EXPECT_TRUE(near(atArtboard(px, gold, kLetters[0]), hues[0]));

    // As an icon the same choice changes only "play" and "vT": it draws
    // exactly what the shipped palette draws without a play colour.
    const QXPixels lettered =
        render(art(OrlenMarkArt::Variant::icon, "C1-white", OrlenPlayColor::brellinLettersGoldPlay), 555, 462,
               "mark-icon-gold-play");
    const QXPixels shipped = render(art(OrlenMarkArt::Variant::icon, "V5-ember"), 555, 462, "mark-icon-shipped");
    EXPECT_EQ(lettered.rgba, shipped.rgba);
}

TEST(OrlenMarkArt, ViewPaintsItsAllocationAndReadsAsOrlen) {
    ASSERT_TRUE(gtk_init_check());
    Gtk::init_gtkmm_internals();
    Gtk::Window window;
    window.set_default_size(240, 120);
    OrlenMarkArtView view(art(OrlenMarkArt::Variant::icon));
    window.set_child(view);
    window.present();
    ASSERT_TRUE(orlen::test::waitFrames(GTK_WIDGET(view.gobj())));
    EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(view.gobj()), GTK_ACCESSIBLE_ROLE_IMG));
    char* wrong = gtk_test_accessible_check_property(GTK_ACCESSIBLE(view.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Orlen");
    EXPECT_EQ(wrong, nullptr) << wrong;
    g_free(wrong);

    const auto path = qx::test::picturePath("mark-view.png");
    ASSERT_FALSE(qx::QXRender::png(path, view));
    qx::test::keepPicture(path);
    const QXPixels px = QXPixels::readPng(path).value();
    const QXPixels direct = [&] {
        return qx::QXRender::pixels(view.get_width(), view.get_height(), 1, [&](Gtk::Snapshot& s) {
            view.art().snapshot(s, {0, 0, double(view.get_width()), double(view.get_height())}, 1);
        });
    }();
    EXPECT_EQ(px.width, direct.width);
    EXPECT_EQ(px.rgba, direct.rgba) << "the view draws what the painter draws";

    // A new play colour redraws it.
    auto changed = view.art();
    changed.playColor = OrlenPlayColor::teal;
    view.setArt(changed);
    ASSERT_TRUE(orlen::test::waitFrames(GTK_WIDGET(view.gobj())));
    ASSERT_FALSE(qx::QXRender::png(path, view));
    const QXPixels teal = QXPixels::readPng(path).value();
    EXPECT_TRUE(near(atArtboard(teal, view.art(), kPlayLeft), OrlenPlayColor::teal.solid(), 3));
}

}  // namespace
