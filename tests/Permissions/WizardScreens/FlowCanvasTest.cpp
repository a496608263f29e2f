// The capability diagrams' surface and drawings: the clock's rule, the shared
// pulse, breathing and dash phase (reduced motion draws t = 0), the diagrams
// rendered to PNG at a pinned time in both tints and twice alike, the
// crossing's boxes capped in a wide surface; and a canvas in a real window
// under the test's display: it ticks at most 30 times a second while shown,
// stops while hidden or minimised and goes on at the current phase; one
// never shown never ticks.
#include <gtest/gtest.h>
#include <cairomm/surface.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "OrlenApp/Permissions/FlowCanvas.hpp"
#include "OrlenApp/Permissions/QXCapabilityArt.hpp"
#include "support/LoopWaits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"

// The drawings are tested without a window, by rendering them at a chosen time into image surfaces
// and comparing bytes, pixels or single alpha values. listed() is the table that ties a name to a
// drawing, and the same name finds its stored picture. The canvas is tested in a real window
// through CanvasWindow, whose wall time and reduced-motion flag a test can change while the canvas
// reads them. Window changes take effect only as the main loop turns, so those tests wait for a
// condition before they check.
ORLEN_TEST_FILE_DRAWS();

namespace {

using namespace qx;
namespace fs = std::filesystem;

// Fixed values keep the desktop theme out of the renders. The stored pictures were drawn with such
// colours too, so changing a number here can make the comparison with them fail.
const QXDiagramColors colors(bool dark) {
    return {{0.10, 0.45, 0.95, 1}, dark ? QXWizardColor{0.9, 0.9, 0.92, 1} : QXWizardColor{0.2, 0.2, 0.25, 1},
            dark ? QXWizardColor{0.6, 0.6, 0.65, 1} : QXWizardColor{0.45, 0.45, 0.5, 1}, dark};
}

using DrawFn = std::function<void(const flowart::Ctx&, double, double, double)>;

// The drawing at `t` in a W x 132 surface, as PNG-ready pixels.
Cairo::RefPtr<Cairo::ImageSurface> render(const DrawFn& draw, int width, double t) {
    // A new ARGB32 surface starts fully transparent, so alpha above 0 means that something was
    // drawn there.
    auto surface = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, width, FlowCanvas::height);
    auto cr = Cairo::Context::create(surface);
    draw(cr, width, FlowCanvas::height, t);
    // Cairo may hold drawing back; the pixels may be read directly only after a flush.
    surface->flush();
    return surface;
}

// Takes whole rows including any padding, so it compares only surfaces of one width and format.
std::vector<unsigned char> bytes(const Cairo::RefPtr<Cairo::ImageSurface>& s) {
    const auto* data = s->get_data();
    return {data, data + s->get_stride() * s->get_height()};
}

double alphaAt(const Cairo::RefPtr<Cairo::ImageSurface>& s, int x, int y) {
    // A pixel is one 32-bit word in the machine's byte order with alpha in the top 8 bits, so the
    // shift works on either order. The stride counts bytes, while x, added after the cast, counts
    // pixels. Neither coordinate is checked against the surface.
    const auto* p = reinterpret_cast<const uint32_t*>(s->get_data() + y * s->get_stride()) + x;
    return (*p >> 24) / 255.0;
}

struct Diagram {
    std::string name;
    // Takes the colours first and leaves the time for later, so one entry serves both tints and
    // any moment.
    std::function<DrawFn(const QXDiagramColors&)> make;
};

using PlainDraw = void (*)(const flowart::Ctx&, double, double, double, const QXDiagramColors&);

DrawFn plain(PlainDraw draw, const QXDiagramColors& c) {
    // The colours are captured by copy, because callers pass a temporary that is gone before the
    // drawing runs.
    return [draw, c](const flowart::Ctx& cr, double w, double h, double t) { draw(cr, w, h, t, c); };
}

// The diagrams, and whether each moves.
struct Listed {
    Diagram diagram;
    // Whether the picture at 1.3 s must differ from that at 1.0 s; a still diagram has to ignore
    // the time entirely.
    bool moves;
};

// Built once and kept, so the references diagramNamed() returns stay valid. A new entry also needs
// a stored dark and light picture under its name, or the comparison test stops at it.
const std::vector<Listed>& listed() {
    auto of = [](const char* name, PlainDraw draw, bool moves) {
        return Listed{{name, [draw](const QXDiagramColors& c) { return plain(draw, c); }}, moves};
    };
    static const std::vector<Listed> all = {
        {{"crossing", [](const QXDiagramColors& c) -> DrawFn {
              // This drawing takes one argument more than PlainDraw allows, so it cannot go
              // through of(); the context menu row is wrapped for the same reason.
              return [c](const flowart::Ctx& cr, double w, double h, double t) {
                  QXCapabilityArt::drawCrossing(cr, w, h, t, c, true);
              };
          }},
         true},
        of("capture", &QXCapabilityArt::drawCapture, true),
        of("files", &QXCapabilityArt::drawFiles, false),
        of("arranging", &QXCapabilityArt::drawArranging, true),
        of("listening", &QXCapabilityArt::drawListening, true),
        of("bluetooth", &QXCapabilityArt::drawBluetooth, true),
        of("calendar", &QXCapabilityArt::drawCalendar, true),
        of("camera", &QXCapabilityArt::drawCamera, true),
        of("menu-bar", &QXCapabilityArt::drawMenuBar, false),
        of("location", &QXCapabilityArt::drawLocation, false),
        of("notifications", &QXCapabilityArt::drawNotifications, true),
        of("typing", &QXCapabilityArt::drawTyping, true),
        {{"context-menu-row", [](const QXDiagramColors& c) -> DrawFn {
              return [c](const flowart::Ctx& cr, double w, double h, double t) {
                  QXCapabilityArt::drawContextMenuRow(cr, w, h, t, c, 90);
              };
          }},
         true},
    };
    return all;
}

const Diagram& diagramNamed(const std::string& name) {
    for (const auto& l : listed())
        if (l.diagram.name == name) return l.diagram;
    // A misspelt name ends the test with an exception that carries it.
    throw std::out_of_range(name);
}

TEST(FlowArt, TheClockAndTheSharedMotion) {
    EXPECT_EQ(QXFlowClock::time(2.5, true, 2e9), 2.5) << "pinned wins, reduced motion or not";
    EXPECT_EQ(QXFlowClock::time(std::nullopt, true, 2e9), 0);
    EXPECT_EQ(QXFlowClock::time(std::nullopt, false, 978307200 + 12.25), 12.25) << "seconds since 2001-01-01 UTC";
    // These three figures fit 0.55 + 0.45 * p with p = 0.5 + 0.5 * sin(2 * pi * (t / 5.5 -
    // phase)). At t = 0 and phase 0, p is 0.5 and the result 0.775; at phase 0.18, p is about
    // 0.048 and the result 0.571.
    EXPECT_NEAR(flowart::breathing(0, 0), 0.775, 1e-12);
    EXPECT_NEAR(flowart::breathing(0, 0.18), 0.571, 1e-3);
    EXPECT_NEAR(flowart::breathing(0, 0.36), 0.602, 1e-3);
    EXPECT_NEAR(flowart::pulse(5.5 / 4, 0), 1, 1e-12) << "the peak a quarter period in";
    // One and a quarter periods land on the same peak as a quarter, which fixes the period's
    // length.
    EXPECT_NEAR(flowart::pulse(5.5 * 1.25, 0), 1, 1e-9) << "a 5.5 s period";
    struct Case {
        double t, phase;
    };
    // The dashes run backwards at 13 units a second. The last case shows the wrap: 100 s would
    // give -1300, and taking off a whole 1000 leaves -300.
    for (const auto& c : std::vector<Case>{{0, 0}, {1, -13}, {10.0 / 13, -10}, {100, -300}})
        EXPECT_NEAR(flowart::dashPhase(c.t), c.phase, 1e-9) << c.t;
}

TEST(FlowArt, PinnedRendersInBothTintsAreStableAndLookedAt) {
    const fs::path folder = orlen::test::freshFolder("flow-art");
    for (const auto& [d, moves] : listed())
        for (bool dark : {false, true}) {
            auto draw = d.make(colors(dark));
            auto first = render(draw, 600, 1.0);
            // Reuses the same closure, so anything a drawing kept from one call to the next would
            // show up as a difference.
            auto second = render(draw, 600, 1.0);
            EXPECT_EQ(bytes(first), bytes(second)) << d.name;
            EXPECT_EQ(bytes(first) != bytes(render(draw, 600, 1.3)), moves) << d.name << ": it moves or is still";
            const fs::path png = folder / (d.name + (dark ? "-dark" : "-light") + ".png");
            first->write_to_png(png.string());
            // When the variable is set, a second copy goes to the folder it names, where it can be
            // looked at after the run.
            if (const char* keep = std::getenv("ORLEN_FLOW_ART_OUT")) first->write_to_png(std::string(keep) + "/" + png.filename().string());
            EXPECT_TRUE(fs::file_size(png) > 500) << png;
        }
}

// The committed picture of `name`, or none.
Cairo::RefPtr<Cairo::ImageSurface> golden(const std::string& name) {
    const fs::path file = fs::path(FLOW_ART_GOLDENS) / (name + ".png");
    // A null pointer lets the caller report which picture is absent.
    if (!fs::exists(file)) return {};
    return Cairo::ImageSurface::create_from_png(file.string());
}

// How many pixels differ by more than 2 in some channel; -1 for another size.
long differingPixels(const Cairo::RefPtr<Cairo::ImageSurface>& a, const Cairo::RefPtr<Cairo::ImageSurface>& b) {
    // -1 is not 0, so another size fails the caller's check too, and the loops below never read
    // past the smaller surface.
    if (a->get_width() != b->get_width() || a->get_height() != b->get_height()) return -1;
    long n = 0;
    for (int y = 0; y < a->get_height(); ++y)
        for (int x = 0; x < a->get_width(); ++x) {
            const auto* p = a->get_data() + y * a->get_stride() + 4 * x;
            const auto* q = b->get_data() + y * b->get_stride() + 4 * x;
            for (int k = 0; k < 4; ++k)
                if (std::abs(int(p[k]) - int(q[k])) > 2) {
                    ++n;
                    // Counts a pixel once, however many of its channels differ.
                    break;
                }
        }
    return n;
}

TEST(FlowArt, PinnedRendersMatchTheirLookedAtPictures) {
    for (const auto& [d, moves] : listed())
        for (bool dark : {false, true}) {
            const std::string name = d.name + (dark ? "-dark" : "-light");
            auto expected = golden(name);
            // An absent picture ends the test here, since the comparison would use the null
            // pointer; a mere mismatch lets the remaining diagrams be checked.
            ASSERT_TRUE(expected) << name << ": no picture in " << FLOW_ART_GOLDENS;
            EXPECT_EQ(differingPixels(render(d.make(colors(dark)), 600, 1.0), expected), 0) << name;
        }
}

TEST(FlowArt, NothingOutgrowsTheSurface) {
    // The first and last rows stay empty at every width a window gives.
    for (const auto& [d, moves] : listed())
        for (int width : {480, 600, 1000}) {
            auto s = render(d.make(colors(true)), width, 1.0);
            double edge = 0;
            // Keeps the strongest alpha of both rows, so a single faintly touched pixel is enough
            // to fail.
            for (int x = 0; x < width; ++x)
                edge = std::max({edge, alphaAt(s, x, 0), alphaAt(s, x, FlowCanvas::height - 1)});
            EXPECT_EQ(edge, 0) << d.name << " at " << width;
        }
}

TEST(FlowArt, TheContextMenuFitsItsRowLabel) {
    struct Case {
        double label, width;
    };
    // The width is the label plus 46 but at least 120: 74 gives exactly 120, 75 gives 121 and 200
    // gives 246.
    for (const auto& c : std::vector<Case>{{0, 120}, {60, 120}, {74, 120}, {75, 121}, {200, 246}})
        EXPECT_EQ(QXCapabilityArt::contextMenuWidth(c.label), c.width) << c.label;
    // A 60 px label: the menu's right edge at 300 - 111 + 102 + 120 = 411.
    auto s = render([](const flowart::Ctx& cr, double w, double h,
                       double t) { QXCapabilityArt::drawContextMenuRow(cr, w, h, t, colors(false), 60); },
                    600, 0);
    // 411 lies on the menu's outline, 416 is past it where nothing may be drawn, and 405 is inside
    // with only the fill.
    EXPECT_GT(alphaAt(s, 411, 66), 0.5);
    EXPECT_EQ(alphaAt(s, 416, 66), 0);
    EXPECT_NEAR(alphaAt(s, 405, 66), 0.03, 0.01) << "the menu's faint fill in the light look";
}

TEST(FlowArt, TheTypingFieldBreathesFromHalfUnderReducedMotion) {
    // t = 0: the fill is f + g * 0.5, read inside the field clear of its text.
    struct Case {
        bool dark;
        double fill;
    };
    // Light gives 0.08 + 0.03 = 0.11 and dark 0.12 + 0.04 = 0.16, far enough apart that the 0.01
    // tolerance cannot confuse them.
    for (const auto& c : std::vector<Case>{{false, 0.08 + 0.06 * 0.5}, {true, 0.12 + 0.08 * 0.5}}) {
        auto s = render(diagramNamed("typing").make(colors(c.dark)), 600, 0);
        EXPECT_NEAR(alphaAt(s, 395, 55), c.fill, 0.01) << "dark " << c.dark;
    }
}

TEST(FlowArt, TheCrossingsBoxesStopGrowingAt170) {
    auto draw = diagramNamed("crossing").make(colors(false));
    // 1000 px wide: boxes 170 wide, so the left monitor's left edge is at
    // 500 - 46 - 170 = 284 (stroke 2 px); with 0.31 * W it would be at 144.
    auto wide = render(draw, 1000, 0);
    EXPECT_GT(alphaAt(wide, 284, 66), 0.5);
    EXPECT_EQ(alphaAt(wide, 250, 66), 0);
    // Where the edge would be without the cap: 0.31 * 1000 = 310, and 500 - 46 - 310 = 144.
    EXPECT_EQ(alphaAt(wide, 144, 66), 0);
    // 400 px: 124 wide, the edge at 200 - 46 - 124 = 30.
    auto narrow = render(draw, 400, 0);
    // 0.31 * 400 = 124 is under the cap, so the box still follows the width; the cap takes hold
    // from about 548 px.
    EXPECT_GT(alphaAt(narrow, 30, 66), 0.5);
    // The product's monitor is tinted inside.
    EXPECT_GT(alphaAt(wide, 500 + 46 + 85, 40), 0.05);
}

TEST(FlowArt, TheListeningRippleBrightensOutwardsUnderReducedMotion) {
    // Reduced motion draws t = 0: the inner arc at 0.85 * 0.571, the middle
    // at 0.63 * 0.602; read on the arcs' axis to the right of their centre.
    auto still = render(diagramNamed("listening").make(colors(false)), 600, QXFlowClock::time(std::nullopt, true, 2e9));
    // The arcs' centre; they cross the row to its right at 26, 44 and 62 px.
    const int cx = 300 - 50, cy = 66;
    // With the breathing values at t = 0 the three arcs come to about 0.66, 0.36 and 0.25.
    EXPECT_NEAR(alphaAt(still, cx + 26, cy), 0.85 * flowart::breathing(0, 0), 0.03);
    EXPECT_NEAR(alphaAt(still, cx + 44, cy), 0.63 * flowart::breathing(0, 0.18), 0.03);
    EXPECT_NEAR(alphaAt(still, cx + 62, cy), 0.41 * flowart::breathing(0, 0.36), 0.03);
}

// The canvas reads wall and reduce through lambdas that hold this object's address, so it must
// stay where it was built. The canvas is declared last and therefore destroyed first, before the
// window that shows it and the fields it reads.
struct CanvasWindow {
    double wall = 2e9;
    bool reduce = false;
    Gtk::Window window;
    std::unique_ptr<FlowCanvas> canvas;
    // Builds the window without showing it; a test that needs it on screen calls present() itself.
    explicit CanvasWindow(std::optional<double> pinned = std::nullopt) {
        canvas = QXCapabilityArt::crossing(colors(false), true,
                                           {{pinned}, [this] { return reduce; }, [this] { return wall; }});
        window.set_default_size(600, 132);
        window.set_child(*canvas);
    }
};

TEST(FlowCanvasWindow, TicksWhileShownStopsWhileHiddenAndGoesOnAtTheCurrentPhase) {
    CanvasWindow w;
    EXPECT_TRUE(w.canvas->paused()) << "not in a shown window yet";
    EXPECT_EQ(w.canvas->get_height(), 0);
    w.window.present();
    ASSERT_TRUE(orlen::test::waitFor([&] { return w.canvas->onScreen(); }));
    EXPECT_TRUE(orlen::test::waitFor([&] { return w.canvas->get_height() == FlowCanvas::height; }));
    // Counting starts here, so frames drawn while the window was opening do not affect the rate.
    const long shownAt = w.canvas->framesDrawn();
    const gint64 start = g_get_monotonic_time();
    ASSERT_TRUE(orlen::test::waitFor([&] { return w.canvas->framesDrawn() >= shownAt + 10; }));
    const double seconds = (g_get_monotonic_time() - start) / 1e6;
    // Multiplied out, this allows 31 frames a second plus two for the ends of the interval. Ten
    // frames in a third of a second make 30 against a limit of 37. There is no lower limit on the
    // rate, so a slow machine passes.
    EXPECT_LE((w.canvas->framesDrawn() - shownAt) / seconds, 31.0 + 2.0 / seconds) << "at most 30 a second";

    w.window.set_visible(false);
    ASSERT_TRUE(orlen::test::waitFor([&] { return !w.canvas->onScreen(); }));
    // Read only once the canvas has left the screen, because frames may still be drawn between the
    // request to hide and its effect.
    const long hiddenAt = w.canvas->framesDrawn();
    // Many frame-clock turns later nothing more was drawn.
    ASSERT_TRUE(orlen::test::waitFor([n = 0]() mutable { return ++n > 200; }));
    EXPECT_EQ(w.canvas->framesDrawn(), hiddenAt);

    w.wall += 3600.4;  // an hour on: the picture is that of now
    w.window.present();
    ASSERT_TRUE(orlen::test::waitFor([&] { return w.canvas->framesDrawn() > hiddenAt; }));
    // The time jumps with the wall clock instead of resuming where it stopped: 2e9 + 3600.4 -
    // 978307200 = 1021696400.4.
    EXPECT_DOUBLE_EQ(w.canvas->currentTime(), 2e9 + 3600.4 - QXFlowClock::referenceDate);

    // Animations off: no ticks, and t = 0.
    w.reduce = true;
    auto settings = Gtk::Settings::get_default();
    // The default settings serve the whole process, so the old value is kept and put back below.
    // The checks in between are EXPECTs, which do not return early, so a failed one cannot skip
    // that.
    const bool animations = settings->property_gtk_enable_animations();
    settings->property_gtk_enable_animations() = false;
    EXPECT_TRUE(w.canvas->paused());
    EXPECT_EQ(w.canvas->currentTime(), 0);
    settings->property_gtk_enable_animations() = animations;
}

TEST(FlowCanvasWindow, AMinimisedWindowStopsTicking) {
    CanvasWindow w;
    w.window.present();
    ASSERT_TRUE(orlen::test::waitFor([&] { return w.canvas->onScreen(); }));
    w.window.minimize();
    // Minimising is only a request that a window manager may ignore, so a canvas that stays on
    // screen skips the test.
    if (!orlen::test::waitFor([&] { return !w.canvas->onScreen(); }, 5))
        GTEST_SKIP() << "this display's window manager does not minimise";
    EXPECT_TRUE(w.canvas->paused());
}

TEST(FlowCanvasWindow, ACanvasNeverShownNeverTicks) {
    CanvasWindow w(1.0);
    // The condition turns true at its 51st check; its only use is to let the main loop run, giving
    // a stray tick the chance to happen.
    ASSERT_TRUE(orlen::test::waitFor([n = 0]() mutable { return ++n > 50; }));
    EXPECT_FALSE(w.canvas->onScreen());
    EXPECT_EQ(w.canvas->framesDrawn(), 0);
    // A pinned time is returned even though the canvas was never on screen.
    EXPECT_EQ(w.canvas->currentTime(), 1.0);
}

}  // namespace
