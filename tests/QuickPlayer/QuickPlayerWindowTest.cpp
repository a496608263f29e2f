// The player window under real input on this program's own X display: key
// chords, keys typed through XTEST reaching the controller before the
// application's accelerators, the store's rebinding taking effect at the next
// press, and a pointer that hovers and clicks a control only within 4 px of
// it, from its first motion there.
#include <gtest/gtest.h>
#include <gtkmm/application.h>
#include <gtkmm/button.h>
#include <gtkmm/gestureclick.h>
#include <set>

#include "FakeQuickActions.hpp"
#include "MediaEngine/EngineTestSupport.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerKeys.hpp"
#include "QuickPlayerCore/QuickPlayerEngine.hpp"
#include "OrlenApp/QuickPlayer/QuickPlayerViews.hpp"
#include "OrlenApp/QuickPlayer/QuickX11Window.hpp"
#include "Platform/Defaults.hpp"
#include "Shell/WindowMemory.hpp"
#include "Shortcuts/ShortcutStore.hpp"
#include "support/Waits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"
#include "QuickWindowFixture.hpp"

// X11 after the toolkit's C++ headers: its macros clash with theirs.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

using Kind = QuickKeyMap::Action::Kind;
using QuickKeyMap::Chord;

TEST(QuickPlayerKeys, ChordsOfKeyPresses) {
    struct Case {
        unsigned keyval, state;
        std::optional<Chord> chord;
    } cases[] = {
        {GDK_KEY_F1, 0, std::nullopt},
        {GDK_KEY_Tab, 0, std::nullopt},
        {GDK_KEY_Home, 0, std::nullopt},
        {0xE001 | 0x01000000, 0, std::nullopt},  // a private-use character
        {GDK_KEY_A, GDK_SHIFT_MASK, Chord("a", false, false, false, true)},
        {GDK_KEY_Left, GDK_CONTROL_MASK, Chord("Left", true)},
        {GDK_KEY_KP_Left, 0, Chord("Left")},
        {GDK_KEY_KP_Up, GDK_ALT_MASK, Chord("Up", false, true)},
        {GDK_KEY_Return, 0, Chord("Return")},
        {GDK_KEY_KP_Enter, 0, Chord("Return")},
        {GDK_KEY_ISO_Enter, 0, Chord("Return")},
        {GDK_KEY_BackSpace, 0, Chord("Backspace")},
        {GDK_KEY_Delete, 0, Chord("Backspace")},
        {GDK_KEY_Escape, 0, Chord("Escape")},
        {GDK_KEY_space, GDK_SUPER_MASK, Chord("Space", false, false, true)},
        {GDK_KEY_period, 0, Chord(".")},
        {GDK_KEY_Eacute, 0, Chord("\xC3\xA9")},
        {GDK_KEY_z, GDK_BUTTON1_MASK, Chord("z")},  // other state bits do not count
    };
    for (auto& c : cases) EXPECT_EQ(QuickPlayerKeys::chord(c.keyval, c.state), c.chord) << std::hex << c.keyval;
}

// The controller as the views see it: it records what it is asked.
class Recorder final : public test::FakeQuickActions {};

class QuickPlayerWindowInput : public test::QuickWindowFixture {
protected:
    void SetUp() override {
        recorder = std::make_shared<Recorder>();
        openWindow(recorder, 480, 270, [this](QuickOverlayHost& into) {
            button = Gtk::make_managed<Gtk::Button>("Play");
            button->set_halign(Gtk::Align::START);
            button->set_valign(Gtk::Align::START);
            button->set_margin_start(100);
            button->set_margin_top(100);
            button->set_size_request(80, 40);
            button->signal_clicked().connect([this] { ++buttonClicks; });
            into.append(*button);
        });
        if (HasFatalFailure()) return;
        auto pictureClick = Gtk::GestureClick::create();
        pictureClick->signal_pressed().connect([this](int, double, double) { ++picturePresses; });
        video->add_controller(pictureClick);
        ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj())));
        focus();
    }

    void focus() { focusWindow(); }
    // Clicks at (x, y) of the host, the pointer getting there from wherever
    // it was in one motion.
    void clickAt(double x, double y) {
        auto [rx, ry] = screen(*host, x, y);
        moveToScreen(rx, ry);
        XTestFakeButtonEvent(x11(), 1, True, CurrentTime);
        XTestFakeButtonEvent(x11(), 1, False, CurrentTime);
        XSync(x11(), False);
        delivered();
        // Away from the control again, far enough that the next click is
        // not a double click.
        moveToScreen(rx + 150, ry + 80);
    }
    std::vector<Kind> kinds() const {
        std::vector<Kind> out;
        for (auto& a : recorder->performed) out.push_back(a.kind);
        return out;
    }

    std::shared_ptr<Recorder> recorder;
    Gtk::Button* button = nullptr;
    int buttonClicks = 0;
    int picturePresses = 0;
};

TEST_F(QuickPlayerWindowInput, KeysReachThePlayerBeforeTheApplicationsAccelerators) {
    EXPECT_TRUE(window->get_data(WindowMemory::quickPlayerKey));
    int appSpeed = 0;
    auto action = app->add_action("faster", [&] { ++appSpeed; });
    struct Remove {
        Glib::RefPtr<Gtk::Application> app;
        ~Remove() { app->remove_action("faster"); }
    } remove{app};
    app->set_accels_for_action("app.faster", {"<Control>Up"});

    press(XK_Up, {XK_Control_L});
    ASSERT_EQ(recorder->performed.size(), 1u);
    EXPECT_EQ(recorder->performed[0], QuickKeyMap::Action::speed(0.25));
    EXPECT_EQ(appSpeed, 0);

    press(XK_Left, {XK_Control_L});
    press(XK_space);
    press(XK_F1);
    EXPECT_EQ(kinds(), (std::vector<Kind>{Kind::speed, Kind::seek, Kind::playPause}));
    EXPECT_EQ(recorder->performed[1].amount, -30);

    // Escape leaves full screen only in full screen.
    press(XK_Escape);
    EXPECT_EQ(recorder->performed.size(), 3u);
    recorder->shared->fullscreen = true;
    press(XK_Escape);
    EXPECT_EQ(kinds().back(), Kind::exitFullscreen);

    // A rebinding in the store applies at the next press.
    store->set(ShortcutAction::playPause, KeyCombo{"k"}, ShortcutStore::noAlternate());
    recorder->performed.clear();
    press(XK_k);
    press(XK_space);
    EXPECT_EQ(kinds(), std::vector<Kind>{Kind::playPause});

    // With the controller gone, keys go on to the application.
    std::weak_ptr<Recorder> weak = recorder;
    window->controller.reset();
    press(XK_Up, {XK_Control_L});
    EXPECT_EQ(appSpeed, 1);
}

TEST_F(QuickPlayerWindowInput, ClicksReachAControlWithinFourPixelsAndThePictureElsewhere) {
    // The control's drawn frame: its widget less 5 px on every side, so the
    // widget itself reaches past the 4 px the host allows.
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(button->gobj()), GTK_WIDGET(host->gobj()), &bounds));
    QuickRect drawn{bounds.origin.x + 5, bounds.origin.y + 5, bounds.size.width - 10, bounds.size.height - 10};
    recorder->shared->interactive = {drawn};
    double midY = drawn.y + drawn.height / 2;

    clickAt(drawn.x + 20, midY);
    EXPECT_EQ(buttonClicks, 1);
    clickAt(drawn.x - 4, midY);
    EXPECT_EQ(buttonClicks, 2);
    EXPECT_EQ(picturePresses, 0);
    clickAt(drawn.x - 5, midY);
    EXPECT_EQ(buttonClicks, 2);
    EXPECT_EQ(picturePresses, 1);

    // Controls hidden: the picture, even over the control.
    recorder->shared->controlsVisible = false;
    test::drainMainLoop();
    clickAt(drawn.x + 10, midY);
    EXPECT_EQ(buttonClicks, 2);
    EXPECT_EQ(picturePresses, 2);
    // A resume note brings the control back.
    recorder->shared->resumeNote = std::string("Resumed at 30:00");
    test::drainMainLoop();
    clickAt(drawn.x + 10, midY);
    EXPECT_EQ(buttonClicks, 3);

    // No model: the picture.
    host->setModel(nullptr);
    clickAt(drawn.x + 10, midY);
    EXPECT_EQ(buttonClicks, 3);
    EXPECT_EQ(picturePresses, 3);
}

// A pointer that comes onto a control in one motion and stops there hovers
// it at once, and one that leaves it for a point beyond its 4 px (yet still
// on the control's widget) hovers it no longer.
TEST_F(QuickPlayerWindowInput, APointerHoversAControlFromItsFirstMotionOntoIt) {
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(button->gobj()), GTK_WIDGET(host->gobj()), &bounds));
    QuickRect drawn{bounds.origin.x + 5, bounds.origin.y + 5, bounds.size.width - 10, bounds.size.height - 10};
    recorder->shared->interactive = {drawn};
    const double midY = drawn.y + drawn.height / 2;
    auto hovered = [&] { return (button->get_state_flags() & Gtk::StateFlags::PRELIGHT) == Gtk::StateFlags::PRELIGHT; };

    struct Step {
        double x, y;
        bool hover;
    } steps[] = {
        {drawn.x + 200, drawn.y + 120, false},  // the picture
        {drawn.x + 20, midY, true},             // straight onto the control
        {drawn.x - 5, midY, false},             // its widget, beyond the 4 px
        {drawn.x - 4, midY, true},              // within them
        {drawn.x + 200, drawn.y + 120, false},  // the picture again
        {drawn.x + drawn.width + 4, midY, true},
    };
    for (auto& step : steps) {
        moveTo(*host, step.x, step.y);
        EXPECT_EQ(hovered(), step.hover) << "at " << step.x << ", " << step.y;
    }
}

TEST_F(QuickPlayerWindowInput, FloatOnTopSetsAndClearsTheAboveState) {
    ASSERT_TRUE(QuickX11Window::available(*window));
    EXPECT_FALSE(QuickX11Window::isAbove(*window));
    ASSERT_TRUE(QuickX11Window::setAbove(*window, true));
    EXPECT_TRUE(MainQueue::runUntil(
        [&] {
            XSync(x11(), False);
            return QuickX11Window::isAbove(*window);
        },
        test::waitCeiling));
    ASSERT_TRUE(QuickX11Window::setAbove(*window, false));
    EXPECT_TRUE(MainQueue::runUntil(
        [&] {
            XSync(x11(), False);
            return !QuickX11Window::isAbove(*window);
        },
        test::waitCeiling));
}

TEST_F(QuickPlayerWindowInput, APlayerIsPlacedOnTheMonitorUnderThePointer) {
    auto monitors = QuickX11Window::monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].geometry, (QuickFrame{0, 0, 1920, 1080}));
    XTestFakeMotionEvent(x11(), -1, 1500, 700, CurrentTime);
    XSync(x11(), False);
    auto at = QuickX11Window::pointer();
    ASSERT_TRUE(at);
    EXPECT_EQ(at->x, 1500);
    auto frame = QuickPlacement::initialFrame(monitors, at, std::nullopt);
    // Where the window's outer frame is: the window manager's frame around
    // it (openbox reparents and decorates), else the window itself.
    auto inScreen = [&] {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window outer = xid();
        while (XQueryTree(x11(), outer, &root, &parent, &children, &count) && parent && parent != root) {
            if (children) XFree(children);
            children = nullptr;
            outer = parent;
        }
        if (children) XFree(children);
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(x11(), outer, DefaultRootWindow(x11()), 0, 0, &rx, &ry, &child);
        return std::make_pair(rx, ry);
    };
    auto cascaded = QuickPlacement::initialFrame(monitors, at, frame);
    ASSERT_TRUE(QuickX11Window::moveTo(*window, cascaded.x, cascaded.y));
    EXPECT_TRUE(MainQueue::runUntil(
        [&] {
            XSync(x11(), False);
            return inScreen() == std::make_pair(int(cascaded.x), int(cascaded.y));
        },
        test::waitCeiling))
        << inScreen().first << "," << inScreen().second;
}

TEST_F(QuickPlayerWindowInput, TheResizeAspectOutlivesTheToolkitsOwnHints) {
    auto ratio = [&] {
        XSync(x11(), False);
        auto a = QuickX11Window::aspect(*window);
        return a ? a->width / a->height : 0.0;
    };
    EXPECT_EQ(ratio(), 0.0);
    QuickX11Window::keepAspect(*window, QuickSize{1152, 648});
    EXPECT_NEAR(ratio(), 16.0 / 9, 1e-3);
    // A new layout has GTK write the window's hints afresh.
    window->set_size_request(400, 300);
    EXPECT_TRUE(MainQueue::runUntil([&] { return window->get_width() >= 480 && std::abs(ratio() - 16.0 / 9) < 1e-3; },
                                    test::waitCeiling));
    // Each time the toolkit writes its hints the aspect comes back as soon as
    // the change is seen.
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj())));
    EXPECT_TRUE(MainQueue::runUntil([&] { return std::abs(ratio() - 16.0 / 9) < 1e-3; }, test::waitCeiling));
    QuickX11Window::keepAspect(*window, std::nullopt);
    EXPECT_EQ(ratio(), 0.0);
}

// The window as a user sees it: the film fills it under the overlay's
// control. The shot is kept as quick-player-window.png in the test folder
// (and in ORLEN_KEEP_SHOTS when set).
TEST(QuickPlayerWindowShot, TheFilmFillsTheWindowUnderTheOverlay) {
    ASSERT_TRUE(test::WmDisplay::shared().up());
    int firstFrames = 0;
    QuickGLSession::Options sessionOptions;
    sessionOptions.clock = std::make_shared<ManualClock>();
    sessionOptions.firstFrameDrawn = [&] { ++firstFrames; };
    auto session = QuickGLArea::makeSession(gdk_display_get_default(), sessionOptions);
    ASSERT_TRUE(session);
    auto folder = test::freshFolder("quick-window-shot");
    Defaults defaults("test", folder, Defaults::Mode::Memory);
    ShortcutStore store(defaults);
    auto* window = new QuickPlayerWindow(store);
    auto* video = Gtk::make_managed<QuickVideoView>(session);
    auto* host = Gtk::make_managed<QuickOverlayHost>();
    auto* button = Gtk::make_managed<Gtk::Button>("Play");
    button->set_halign(Gtk::Align::CENTER);
    button->set_valign(Gtk::Align::END);
    button->set_vexpand(true);
    button->set_margin_bottom(24);
    host->append(*button);
    auto* container = Gtk::make_managed<QuickContainerView>(*video, *host);
    window->set_child(*container);
    window->set_default_size(640, 360);

    auto options = QuickPlayerEngine::baseOptions(100);
    options.insert(options.end(), {{"ao", "null"}, {"hwdec", "no"}});
    auto engine = QuickPlayerEngine::make(options);
    session->attach([&] { return frameSourceOf(engine->makeOpenGLRenderContext(quickGLProcAddress)); });
    QuickPlayerEngine::prepare(*engine, true);
    QuickPlayerEngine::load(*engine, {{MediaURL::file(test::engineMedia("long.mp4")), 5.0}});
    window->present();
    ASSERT_TRUE(MainQueue::runUntil([&] { return firstFrames == 1; }, test::engineWaitCeiling));
    ASSERT_TRUE(MainQueue::runUntil([&] { return engine->timePosition().value_or(0) > 6; }, test::engineWaitCeiling));
    ASSERT_TRUE(test::waitFrames(GTK_WIDGET(window->gobj())));

    // The screen where the window is, as the X server shows it.
    Display* x11 = gdk_x11_display_get_xdisplay(gtk_widget_get_display(GTK_WIDGET(window->gobj())));
    Window xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window->gobj())));
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(x11, xid, DefaultRootWindow(x11), 0, 0, &rx, &ry, &child);
    int w = container->get_width(), h = container->get_height();
    auto png = (test::root() / "quick-player-window.png").string();
    auto grabbed = test::run({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-video_size",
                              std::to_string(w) + "x" + std::to_string(h), "-i",
                              test::WmDisplay::shared().name() + "+" + std::to_string(rx) + "," + std::to_string(ry),
                              "-frames:v", "1", png});
    ASSERT_EQ(grabbed.status, 0) << grabbed.err;
    if (const char* keep = std::getenv("ORLEN_KEEP_SHOTS"))
        std::filesystem::copy_file(png, std::string(keep) + "/quick-player-window.png",
                                   std::filesystem::copy_options::overwrite_existing);
    GdkTexture* texture = gdk_texture_new_from_filename(png.c_str(), nullptr);
    ASSERT_TRUE(texture);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(gdk_texture_get_width(texture)) *
                                     gdk_texture_get_height(texture) * 4);
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(gdk_texture_get_width(texture)) * 4);
    g_object_unref(texture);
    // The test pattern's colours across the window, not a black box.
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4 * 101)
        colours.insert((pixels[i] >> 5) | ((pixels[i + 1] >> 5) << 3) | ((pixels[i + 2] >> 5) << 6));
    EXPECT_GE(colours.size(), 6u) << "see " << png;

    engine->pause(true);
    session->detach();
    engine.reset();
    window->destroy();
    test::drainMainLoop();
    delete window;
}

}  // namespace
}  // namespace orlen
