/*
 * Checks that a widget's drawing environment is looked up through its ancestors, and that widgets
 * on screen redraw when the desktop appearance behind it changes. The tests build small widget
 * trees, set values at different depths and read them back from the innermost widget, first
 * through plain boxes and then across a popover. The last test closes the loop with pixels: a
 * swatch paints itself from the looked-up environment, a fake appearance is switched, and the
 * rendered pictures must show the new palette. GTK has to be initialised before a widget is built,
 * so the tests share one fixture.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "Pictures.hpp"
#include "Platform/MainQueue.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "QXMenuKit/QXGlyphView.hpp"
#include "QXMenuKit/QXPaint.hpp"
#include "QXMenuKit/QXRender.hpp"
#include "support/LoopWaits.hpp"
#include "support/Waits.hpp"

using namespace qx;
using orlen::AppearanceTraits;
using orlen::FakeAppearance;

namespace {

class QXEnvironmentTest : public ::testing::Test {
protected:
    // gtk_init_check reports failure where gtk_init would abort. The assertion then returns early,
    // so gtkmm's own tables, which the C call does not set up, are filled only once GTK is
    // running.
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check()); Gtk::init_gtkmm_internals(); }
};

// A swatch that fills itself with the panel colour of its environment and
// counts its draws.
class PanelSwatch : public Gtk::Widget {
public:
    // Naming the class through Glib::ObjectBase registers it as a GType of its own.
    PanelSwatch() : Glib::ObjectBase("QXTestPanelSwatch") {
        set_size_request(20, 20);
        QXEnvironment::redrawOnChange(*this);
    }
    int draws = 0;

protected:
    // The environment is looked up again at each draw and no colour is kept, so one redraw is
    // enough to pick up a new appearance.
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& s) override {
        ++draws;
        QXResolved r = QXEnvironment::of(*this).resolved();
        QXPaint::roundedFill(*s, {0, 0, double(get_width()), double(get_height())}, 0, r.t.panel);
    }
};

TEST_F(QXEnvironmentTest, ValuesComeFromTheNearestWidget) {
    // Declared before the widgets, so it is destroyed after them: the environment hands back this
    // very object, as the address checks below show.
    FakeAppearance desktop({orlen::ColorScheme::dark, true, false, 1.0});
    Gtk::Window window;
    Gtk::Box outer, inner;
    Gtk::Label label("x");
    window.set_child(outer);
    outer.append(inner);
    inner.append(label);
    QXEnvironment::setAppearance(window, desktop);

    // Nothing set but the appearance: the fleet style, dark and high contrast.
    QXEnvironment env = QXEnvironment::of(label);
    // A style carries both palettes; resolved() picks one by the scheme, so the light one is
    // intact here while the dark one is in use.
    EXPECT_EQ(env.style.light, QXMenuTheme::fleetLight());
    EXPECT_EQ(env.resolved().t, QXMenuTheme::fleetDark());
    EXPECT_EQ(env.resolved().material, QXMenuMaterial::solid);
    EXPECT_TRUE(env.resolved().increasedContrast);
    EXPECT_FALSE(env.staticRender);
    EXPECT_FALSE(env.touchMetrics);

    // A style set on the middle box holds below it, not above it.
    QXMenuStyle own = QXMenuStyle::fleet();
    own.material = QXMenuMaterial::glass;
    // The dark palette is the one changed because the desktop is dark; a new light panel would not
    // show in resolved().
    own.dark.panel = QXColor::hex(0x223344);
    QXEnvironment::setStyle(outer, own);
    QXEnvironment::setStaticRender(inner, true);
    EXPECT_EQ(QXEnvironment::of(label).resolved().t.panel, QXColor::hex(0x223344));
    EXPECT_EQ(QXEnvironment::of(label).resolved().material, QXMenuMaterial::glass);
    EXPECT_TRUE(QXEnvironment::of(label).staticRender);
    EXPECT_FALSE(QXEnvironment::of(outer).staticRender);
    EXPECT_EQ(QXEnvironment::of(window).style.material, QXMenuMaterial::solid);

    // A nearer value overrides a farther one.
    QXMenuStyle nearer = QXMenuStyle::fleet();
    nearer.brand = "Orlen";
    QXEnvironment::setStyle(label, nearer);
    EXPECT_EQ(QXEnvironment::of(label).style.brand, std::optional<std::string>("Orlen"));
    EXPECT_EQ(QXEnvironment::of(inner).style.material, QXMenuMaterial::glass);

    // A fixed scheme below the appearance wins; an appearance set nearer than
    // a fixed scheme wins over it.
    QXEnvironment::setColorScheme(inner, orlen::ColorScheme::light);
    QXEnvironment::setIncreasedContrast(inner, false);
    EXPECT_EQ(QXEnvironment::of(label).colorScheme(), orlen::ColorScheme::light);
    EXPECT_FALSE(QXEnvironment::of(label).resolved().increasedContrast);
    EXPECT_EQ(QXEnvironment::of(outer).colorScheme(), orlen::ColorScheme::dark);
    // This object dies before the label, being declared later, so the label's values must be
    // cleared before the test ends.
    FakeAppearance nearDark({orlen::ColorScheme::dark, false, false, 1.0});
    QXEnvironment::setAppearance(label, nearDark);
    EXPECT_EQ(QXEnvironment::of(label).colorScheme(), orlen::ColorScheme::dark);
    // Comparing addresses shows which appearance was found, where equal traits could come from
    // either object.
    EXPECT_EQ(&QXEnvironment::appearanceOf(label), &nearDark);
    EXPECT_EQ(&QXEnvironment::appearanceOf(inner), &desktop);

    // Clearing a widget's own values lets the outer ones through again.
    QXEnvironment::clear(label);
    QXEnvironment::clear(inner);
    EXPECT_EQ(QXEnvironment::of(label).colorScheme(), orlen::ColorScheme::dark);
    EXPECT_FALSE(QXEnvironment::of(label).staticRender);
    EXPECT_FALSE(QXEnvironment::of(label).style.brand);
}

// The lookup has to climb from the row through the popover to the button, which supplies the ink,
// and on to the window, which supplies the touch metrics.
TEST_F(QXEnvironmentTest, PopoversReadTheWidgetTheyHangFrom) {
    FakeAppearance desktop({orlen::ColorScheme::light, false, false, 1.0});
    Gtk::Window window;
    Gtk::Button button("Open");
    window.set_child(button);
    QXEnvironment::setAppearance(window, desktop);
    QXMenuStyle style = QXMenuStyle::fleet();
    style.light.ink = QXColor::hex(0x010203);
    QXEnvironment::setStyle(button, style);
    QXEnvironment::setTouchMetrics(window, true);
    Gtk::Popover popover;
    Gtk::Label inside("row");
    popover.set_child(inside);
    popover.set_parent(button);
    QXEnvironment env = QXEnvironment::of(inside);
    EXPECT_EQ(env.resolved().t.ink, QXColor::hex(0x010203));
    EXPECT_TRUE(env.touchMetrics);
    // A popover attached with set_parent must be detached by hand, or the button would be
    // finalised with a child still on it.
    popover.unparent();
}

TEST_F(QXEnvironmentTest, WidgetsRedrawWhenTheirAppearanceChanges) {
    FakeAppearance desktop({orlen::ColorScheme::light, false, false, 1.0});
    Gtk::Window window;
    window.set_default_size(60, 40);
    Gtk::Box box(Gtk::Orientation::HORIZONTAL);
    PanelSwatch swatch;
    QXGlyphView glyph(QXGlyph::check, 16, 2.4, QXColor::hex(0x2F5D6E));
    box.append(swatch);
    box.append(glyph);
    window.set_child(box);
    QXEnvironment::setAppearance(window, desktop);
    window.present();
    ASSERT_TRUE(orlen::MainQueue::runUntil([&] { return swatch.draws > 0 && glyph.get_mapped(); }, orlen::test::waitCeiling));

    // The glyph view asks for size × size and is drawn centred in it.
    int minimum = 0, natural = 0, b1 = 0, b2 = 0;
    glyph.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, b1, b2);
    EXPECT_EQ(minimum, 16);
    EXPECT_EQ(natural, 16);

    auto light = test::picturePath("environment-light.png");
    // The returned optional holds a value on failure, so a false result means the picture was
    // written.
    ASSERT_FALSE(QXRender::png(light, swatch));
    auto px = QXPixels::readPng(light);
    ASSERT_TRUE(px);
    EXPECT_EQ(px->at(10, 10), (QXPixels::Pixel{255, 255, 255, 255}));  // fleetLight panel

    // Read after the picture is taken, so a draw made while rendering cannot pass for the redraw
    // awaited below.
    int before = swatch.draws;
    desktop.set({orlen::ColorScheme::dark, false, false, 1.0});
    ASSERT_TRUE(orlen::MainQueue::runUntil([&] { return swatch.draws > before; }, orlen::test::waitCeiling));
    auto dark = test::picturePath("environment-dark.png");
    ASSERT_FALSE(QXRender::png(dark, swatch, 2));
    px = QXPixels::readPng(dark);
    ASSERT_TRUE(px);
    EXPECT_EQ(px->width, 40);
    // At scale 2 the 20-point swatch is 40 pixels wide, and pixel (20, 20) is the same spot as
    // (10, 10) in the light picture.
    EXPECT_EQ(px->at(20, 20), (QXPixels::Pixel{0x1D, 0x1B, 0x18, 255}));  // fleetDark panel

    auto glyphPicture = test::picturePath("glyph-view.png");
    ASSERT_FALSE(QXRender::png(glyphPicture, glyph, 4));
    test::keepPicture(glyphPicture);
    px = QXPixels::readPng(glyphPicture);
    ASSERT_TRUE(px);
    int accent = 0;
    for (int y = 0; y < px->height; ++y)
        for (int x = 0; x < px->width; ++x) {
            auto p = px->at(x, y);
            // Exact colour and high alpha leave out blended edge pixels. The stroke is 2.4 × 16 /
            // 24 = 1.6 points, or 6.4 pixels at scale 4, and about 54 pixels long, so some 340
            // pixels are inked and 50 is a loose floor.
            if (p.a > 200 && p.r == 0x2F && p.g == 0x5D && p.b == 0x6E) ++accent;
        }
    EXPECT_GT(accent, 50);

    // Once unmapped it no longer follows.
    window.hide();
    // Work already posted runs first, so a late draw lands in the count before it is read.
    ASSERT_TRUE(orlen::test::drainPosted());
    before = swatch.draws;
    // Dark to light is a real change, so a swatch still following would redraw.
    desktop.set({orlen::ColorScheme::light, false, false, 1.0});
    ASSERT_TRUE(orlen::test::drainPosted());
    EXPECT_EQ(swatch.draws, before);
    EXPECT_TRUE(QXRender::png(test::picturePath("hidden.png"), swatch).has_value());
}

}  // namespace
