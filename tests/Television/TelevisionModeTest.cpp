// Television mode and in-place full screen on a display of the test's own:
// Xvfb 3200x1200 with openbox, split by RandR into the computer's panel
// (eDP-1, 1920x1200 at the left) and a television (HDMI-1, 1280x720 at the
// right) whose EDID a fixture DRM folder holds, with the sound on a
// PulseAudio server of the test's own.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include <gtkmm.h>

#include "OrlenApp/Channels/ChannelsSettings.hpp"
#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "OrlenApp/Television/AudioOutputs.hpp"
#include "OrlenApp/Television/FullscreenInPlace.hpp"
#include "OrlenApp/Television/TelevisionAudio.hpp"
#include "OrlenApp/Television/TelevisionMode.hpp"
#include "OrlenApp/Television/WindowPlacement.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Shell/WindowMemory.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"
#include "support/WmDisplay.hpp"
#include "Television/PulseServer.hpp"
#include "WideDisplay.hpp"

#include <gdk/x11/gdkx.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>

ORLEN_TEST_FILE_DRAWS(orlen::test::kWideScreen);

namespace orlen {
namespace {

namespace fs = std::filesystem;

// Destroys a window made in C. One the test wrapped for C++ (Glib::wrap) goes
// through its wrapper: gtkmm frees a window's wrapper when the wrapper is
// deleted, not when the window is destroyed under it.
void destroyWindow(GtkWindow* window) {
    if (auto* wrapper = dynamic_cast<Gtk::Window*>(Glib::ObjectBase::_get_current_wrapper(G_OBJECT(window))))
        delete wrapper;
    else
        gtk_window_destroy(window);
}

using test::kTv;
const ScreenRect kPanel{0, 0, 1920, 1200};
const ScreenRect kTvFrame{1920, 0, 1280, 720};

// A 128-byte EDID block with a maker, product, serial and display name.
std::vector<std::uint8_t> edidNamed(const std::string& name) {
    std::vector<std::uint8_t> e(128, 0);
    const std::uint8_t head[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                 0x4D, 0xD9, 0x7C, 0x07, 0x01, 0x01, 0x01, 0x01};
    std::copy(std::begin(head), std::end(head), e.begin());
    e[57] = 0xFC;
    for (std::size_t i = 0; i < 13; ++i) e[59 + i] = i < name.size() ? name[i] : (i == name.size() ? 0x0A : 0x20);
    return e;
}

bool xrandr(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xrandr"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::run(argv).status == 0;
}

// What `wmctrl -b remove,fullscreen` sends, from a connection of its own.
void dropFullscreen(GtkWindow* window) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 0;
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
    e.xclient.data.l[3] = 2;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XCloseDisplay(d);
}

// The window manager's borders around the window (_NET_FRAME_EXTENTS: left,
// right, top, bottom), read and written from a connection of the test's own.
std::vector<long> frameExtents(GtkWindow* window) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return {};
    Atom type;
    int format;
    unsigned long n = 0, rest = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(d, gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))),
                           XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &type, &format, &n,
                           &rest, &data) == Success &&
        data) {
        if (format == 32) out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
        XFree(data);
    }
    XCloseDisplay(d);
    return out;
}
void publishFrameExtents(GtkWindow* window, std::vector<long> extents) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XChangeProperty(d, gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))),
                    XInternAtom(d, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(extents.data()), static_cast<int>(extents.size()));
    XSync(d, False);
    XCloseDisplay(d);
}

class TelevisionOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no Xvfb with openbox";
        // RandR refuses a monitor of a name it has: the panel is drawn once.
        static const bool panel = xrandr({"--setmonitor", "eDP-1", "1920/344x1200/194+0+0", "screen"});
        ASSERT_TRUE(panel);
        fs::create_directories(drm / "card0-HDMI-A-1");
        fs::create_directories(drm / "card0-eDP-1");
        auto edid = edidNamed(kTv);
        std::ofstream(drm / "card0-HDMI-A-1" / "edid", std::ios::binary)
            .write(reinterpret_cast<const char*>(edid.data()), static_cast<std::streamsize>(edid.size()));
        server.sink("BuiltInSpeakerDevice", "device.description=\"Built-in Speakers\" device.form_factor=internal");
        server.sink("hdmi-sony", std::string("device.description=\"") + kTv + "\" device.profile.name=hdmi-stereo");
        server.sink("bh", "device.description=\"BlackHole 2ch\"");
        server.setDefault("BuiltInSpeakerDevice");
        changedToken = center.observe(TelevisionMode::changed, [this](const Notification&) { ++posts; });
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_child(window, gtk_label_new("Orlen"));
        gtk_window_set_default_size(window, 900, 600);
        gtk_widget_set_visible(GTK_WIDGET(window), true);
        ASSERT_TRUE(test::waitFor([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)) && WindowPlacement::position(window); }));
        // Where the window manager put it, once it has settled. A real span:
        // the window manager announces no end to its placing, so settled is the
        // same frame two reads 0.2 s apart (a loaded machine places it late).
        before = WindowPlacement::frame(window);
        for (int read = 0; read < 100; ++read) {
            MainQueue::runFor(0.2);
            const ScreenRect now = WindowPlacement::frame(window);
            if (now == before) break;
            before = now;
        }
    }
    void TearDown() override {
        mode.reset();
        if (window) destroyWindow(window);
        xrandr({"--delmonitor", "HDMI-1"});
        xrandr({"--delmonitor", "DP-2"});
        // The server has the change: a round trip brings its news, and the loop hands it out.
        gdk_display_sync(gdk_display_get_default());
        test::drainMainLoop();
    }
    void addTelevision() { ASSERT_TRUE(xrandr({"--setmonitor", "HDMI-1", "1280/700x720/400+1920+0", "none"})); }
    TelevisionMode& make() {
        mode = std::make_unique<TelevisionMode>(timeline, TelevisionMode::Options{
            defaults, center, &audio,
            [this] {
                ++screenReads;
                return roster.read();
            },
            [this] { return window; },
            [this](const std::string& l) { lines.push_back(l); }, "test.willTerminate"});
        return *mode;
    }
    bool onTelevision() const {
        return gtk_window_is_fullscreen(window) && WindowPlacement::frame(window) == kTvFrame;
    }
    int count(const std::string& part) const {
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
    // Waits for `done`, running the mode's own timers as they fall due: the
    // window manager answers in its own time, the mode's time moves only here.
    bool advanceUntil(const std::function<bool()>& done) {
        return test::waitFor([&] {
            if (done()) return true;
            if (const auto due = timeline->nextDue()) timeline->advance(*due);
            return done();
        });
    }
    std::string all() const {
        std::string out;
        for (auto& l : lines) out += l + "\n";
        return out;
    }

    fs::path folder = test::freshFolder("tv");
    fs::path drm = folder / "drm";
    DisplayRoster roster{drm};
    PulseServer server;
    AudioOutputs outputs{server.server()};
    Defaults defaults{"tv", folder, Defaults::Mode::Memory};
    NotificationCenter center;
    NotificationCenter::Token changedToken;
    std::vector<std::string> lines;
    TelevisionAudio audio{{outputs, defaults, [this](const std::string& l) { lines.push_back(l); }, folder}};
    std::shared_ptr<ManualTimeline> timeline = std::make_shared<ManualTimeline>();
    std::unique_ptr<TelevisionMode> mode;
    GtkWindow* window = nullptr;
    ScreenRect before;
    int posts = 0;
    int screenReads = 0;  // by the mode
};

TEST_F(TelevisionOnX11, TheRosterNamesThePanelAndTheTelevision) {
    addTelevision();
    auto screens = roster.read();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].connector, "eDP-1");
    EXPECT_TRUE(screens[0].builtin);
    EXPECT_EQ(screens[0].key, "conn:eDP-1");
    EXPECT_EQ(screens[0].frame, kPanel);
    EXPECT_EQ(screens[1].connector, "HDMI-1");
    EXPECT_FALSE(screens[1].builtin);
    EXPECT_EQ(screens[1].name, kTv);
    EXPECT_EQ(screens[1].key, "4dd9-77c-1010101");
    EXPECT_EQ(screens[1].frame, kTvFrame);
    EXPECT_NE(screens[0].id, screens[1].id);
    EXPECT_EQ(screens[1].id, DisplayRoster::idOf("HDMI-1"));
    // Window memory reads the same roster.
    auto memory = WindowMemory::screens();
    ASSERT_EQ(memory.size(), 2u);
    EXPECT_TRUE(memory[0].builtIn);
}

TEST_F(TelevisionOnX11, WithOnlyThePanelThereIsNoTelevision) {
    auto& tv = make();
    EXPECT_FALSE(tv.canStart());
    EXPECT_EQ(tv.enter(window), std::nullopt);
    EXPECT_EQ(all(), "ORLEN_TV: no television attached (1 displays, none external)\n");
    EXPECT_FALSE(tv.active());
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(gtk_window_get_decorated(window));
}

TEST_F(TelevisionOnX11, EntersHoldsTheFrameAndComesBackWhenTheTelevisionGoes) {
    addTelevision();
    auto& tv = make();
    ASSERT_TRUE(tv.canStart());
    EXPECT_EQ(tv.enter(nullptr), std::optional<std::string>(kTv));
    EXPECT_EQ(tv.enter(nullptr), std::optional<std::string>(kTv));  // already on: nothing more
    EXPECT_TRUE(tv.active());
    EXPECT_EQ(defaults.string(ChannelKeysSettings::tvDisplayName.key()), std::optional<std::string>(kTv));
    EXPECT_EQ(posts, 1);
    EXPECT_FALSE(gtk_window_get_decorated(window));
    EXPECT_TRUE(WindowMemory::held(*Glib::wrap(window)));
    ASSERT_TRUE(test::waitFor([&] { return onTelevision(); })) << WindowPlacement::frame(window).text() << "\n" << all();
    EXPECT_TRUE(WindowPlacement::sticky(window));
    EXPECT_EQ(count("ORLEN_TV: on, display SONY TV  *30 frame {{1920, 0}, {1280, 720}}"), 1) << all();
    EXPECT_EQ(count(std::string("ORLEN_TV_SOUND: sound moved to ") + kTv + " from Built-in Speakers"), 1) << all();
    EXPECT_EQ(server.defaultSink(), "hdmi-sony");

    // Taken out of full screen by another program, after the placement's own
    // confirmation: put back.
    timeline->advance(0.5);
    dropFullscreen(window);
    ASSERT_TRUE(advanceUntil([&] { return count("; putting it back") == 1; }))
        << all() << gtk_window_is_fullscreen(window) << WindowPlacement::frame(window).text();
    ASSERT_TRUE(test::waitFor([&] { return onTelevision(); })) << WindowPlacement::frame(window).text();

    // Unplugged: the window gets back what it had, and the sound goes back.
    ASSERT_TRUE(xrandr({"--delmonitor", "HDMI-1"}));
    ASSERT_TRUE(test::waitFor([&] { return !tv.active(); })) << all();
    EXPECT_EQ(count("ORLEN_TV: off (the television went away), was on SONY TV  *30"), 1) << all();
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(defaults.boolean(ChannelKeysSettings::tvOnAtQuit.key()), std::optional<bool>(false));
    EXPECT_TRUE(gtk_window_get_decorated(window));
    ASSERT_TRUE(test::waitFor([&] { return !gtk_window_is_fullscreen(window) && WindowPlacement::frame(window) == before; }))
        << WindowPlacement::frame(window).text() << " wanted " << before.text();
    EXPECT_FALSE(WindowPlacement::sticky(window));
    EXPECT_EQ(server.defaultSink(), "BuiltInSpeakerDevice");
    EXPECT_EQ(count("ORLEN_TV_SOUND: sound given back to Built-in Speakers"), 1) << all();
    // Window memory may remember again once the restore has settled.
    EXPECT_TRUE(advanceUntil([&] { return !WindowMemory::held(*Glib::wrap(window)); }));
}

// A window manager putting the title bar back after full screen may publish
// its borders only after it said the window left full screen: a move reckoned
// with the old ones is made again with the new ones while it is held.
TEST_F(TelevisionOnX11, AHeldMoveMadeBeforeTheBordersArePublishedLandsOnceTheyAre) {
    const auto borders = frameExtents(window);
    ASSERT_EQ(borders.size(), 4u);
    ASSERT_GT(borders[0] + borders[2], 0) << "openbox frames the window";
    publishFrameExtents(window, {0, 0, 0, 0});  // still those of full screen
    const ScreenRect wanted{300, 200, 900, 600};
    auto unhold = WindowPlacement::moveResizeHeld(window, wanted);
    // Reckoned without borders: the frame went where the window should be.
    const ScreenRect low{wanted.x + static_cast<int>(borders[0]), wanted.y + static_cast<int>(borders[2]), 900, 600};
    ASSERT_TRUE(test::waitFor([&] { return WindowPlacement::frame(window) == low; })) << WindowPlacement::frame(window).text();
    publishFrameExtents(window, borders);
    EXPECT_TRUE(test::waitFor([&] { return WindowPlacement::frame(window) == wanted; }))
        << WindowPlacement::frame(window).text() << " wanted " << wanted.text();
    unhold();
    unhold();  // once is enough; more is harmless
}

TEST_F(TelevisionOnX11, SnapBackWaitsASecondAfterAScreenChangeAndPausesInALoop) {
    addTelevision();
    auto& tv = make();
    ASSERT_TRUE(tv.enter(window));
    ASSERT_TRUE(test::waitFor([&] { return onTelevision(); })) << all();
    timeline->advance(0.5);  // the placement's confirmation finds it there

    // Another screen arrives (the mode reads the screens when told; its own
    // timers run only when the test moves its time); a drop 0.2 s later waits
    // for the second to pass.
    const int reads = screenReads;
    ASSERT_TRUE(xrandr({"--setmonitor", "DP-2", "1280/700x480/400+1920+720", "none"}));
    ASSERT_TRUE(test::waitFor([&] { return roster.read().size() == 3 && screenReads > reads; }));
    timeline->advance(0.2);
    dropFullscreen(window);
    ASSERT_TRUE(test::waitFor([&] { return !gtk_window_is_fullscreen(window); }));
    timeline->advance(0.7);
    EXPECT_EQ(count("; putting it back"), 0) << all();
    EXPECT_TRUE(tv.active());
    ASSERT_TRUE(advanceUntil([&] { return count("; putting it back") == 1; })) << all();

    // Four more drops within 3 s: the fifth snap attempt pauses.
    for (int drop = 2; drop <= 5; ++drop) {
        ASSERT_TRUE(test::waitFor([&] { return onTelevision(); })) << all();
        timeline->advance(0.4);
        dropFullscreen(window);
        if (drop < 5) {
            ASSERT_TRUE(advanceUntil([&] { return count("; putting it back") == drop; })) << all();
        }
    }
    ASSERT_TRUE(advanceUntil([&] { return count("snap-back paused to avoid a layout loop") == 1; })) << all();
    EXPECT_EQ(count("ORLEN_TV: the window keeps being resized on SONY TV  *30; snap-back paused to avoid a layout loop"), 1);
    EXPECT_EQ(count("; putting it back"), 4);
    // Paused: time goes on and the window stays where it was put.
    timeline->advance(0.5);
    EXPECT_EQ(count("; putting it back"), 4) << all();
    EXPECT_TRUE(test::waitFor([&] { return !gtk_window_is_fullscreen(window); }));
    EXPECT_TRUE(tv.active());
}

TEST_F(TelevisionOnX11, QuittingLeavesWithTheFlagAndAClosedWindowEndsTheMode) {
    addTelevision();
    auto& tv = make();
    ASSERT_TRUE(tv.enter(window));
    ASSERT_TRUE(test::waitFor([&] { return onTelevision(); }));
    // The sound chosen by hand meanwhile stays where the user put it.
    server.setDefault("bh");
    center.post("test.willTerminate");
    EXPECT_FALSE(tv.active());
    EXPECT_EQ(defaults.boolean(ChannelKeysSettings::tvOnAtQuit.key()), std::optional<bool>(true));
    EXPECT_EQ(count(std::string("ORLEN_TV: off (") + TelevisionMode::quitReason + "), was on SONY TV  *30"), 1) << all();
    EXPECT_EQ(count("ORLEN_TV_SOUND: sound left on BlackHole 2ch"), 1) << all();
    EXPECT_EQ(server.defaultSink(), "bh");
    // Window memory keeps its hands off until the restore has settled.
    EXPECT_TRUE(WindowMemory::held(*Glib::wrap(window)));
    ASSERT_TRUE(test::waitFor([&] { return !gtk_window_is_fullscreen(window); }));

    // On again, then the window closes: the mode ends with it.
    ASSERT_TRUE(tv.enter(window));
    EXPECT_TRUE(tv.active());
    destroyWindow(window);
    window = nullptr;
    EXPECT_FALSE(tv.active());
    EXPECT_EQ(tv.window(), nullptr);
    EXPECT_EQ(count("ORLEN_TV: off (the window closed), was on SONY TV  *30"), 1) << all();
    EXPECT_EQ(posts, 4);
    EXPECT_EQ(defaults.boolean(ChannelKeysSettings::tvOnAtQuit.key()), std::optional<bool>(false));
}

// The mode can go while work of its own is still queued on the main loop:
// the window's way back out of full screen, the check of a fresh placement.
// None of it runs afterwards, and the window is let go.
TEST_F(TelevisionOnX11, AModeThatGoesLeavesNothingOfItsOwnToRun) {
    addTelevision();
    make();
    ASSERT_TRUE(mode->enter(window));
    ASSERT_TRUE(test::waitFor([&] { return onTelevision(); }));
    mode->exit(nullptr, "asked");  // the window starts leaving full screen
    mode.reset();
    int reads = screenReads;
    ASSERT_TRUE(test::waitFor([&] { return !gtk_window_is_fullscreen(window); }));
    EXPECT_TRUE(gtk_window_get_decorated(window));
    // Window memory may remember the window again: no mode holds it.
    EXPECT_TRUE(test::waitFor([&] { return !WindowMemory::held(*Glib::wrap(window)); }));
    EXPECT_EQ(screenReads, reads);

    // Gone right after placing the window: its confirmation (due at 0.3 s)
    // never runs.
    make();
    ASSERT_TRUE(mode->enter(window));
    mode.reset();
    reads = screenReads;
    EXPECT_EQ(timeline->waiting(), 0u) << "the mode left work of its own behind";
    timeline->advance(0.6);
    EXPECT_EQ(screenReads, reads);

    // No reference of the mode's keeps the closed window.
    GWeakRef weak;
    g_weak_ref_init(&weak, window);
    destroyWindow(window);
    window = nullptr;
    EXPECT_TRUE(test::waitFor([&] {
        GObject* o = static_cast<GObject*>(g_weak_ref_get(&weak));
        if (o) g_object_unref(o);
        return o == nullptr;
    }));
    g_weak_ref_clear(&weak);
}

// The frame a restore gives back is held for a second while the window
// manager puts its borders back. A mode that goes within that second lets
// go of it: a later change of the window's borders (the next mode's full
// screen and its way back) must not move the window to the old frame.
TEST_F(TelevisionOnX11, AModeGoneWhileItsFrameSettlesHoldsItNoLonger) {
    const auto borders = frameExtents(window);
    ASSERT_EQ(borders.size(), 4u);
    addTelevision();
    make();
    ASSERT_TRUE(mode->enter(window));
    ASSERT_TRUE(test::waitFor([&] { return onTelevision(); })) << all();
    mode->exit(nullptr, "asked");
    // Back in its frame with its borders: the window manager's restore is over.
    ASSERT_TRUE(test::waitFor([&] {
        return !gtk_window_is_fullscreen(window) && frameExtents(window) == borders &&
               WindowPlacement::frame(window) == before;
    })) << WindowPlacement::frame(window).text() << " wanted " << before.text();
    mode.reset();  // the mode's time has not moved: its hold's second is not over

    // Where the window manager says the window went from here on.
    struct Seen {
        Window window;
        std::vector<std::pair<int, int>> places;
    } seen{gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window))), {}};
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    const gulong watching = g_signal_connect(
        display, "xevent", G_CALLBACK(+[](GdkX11Display*, gpointer event, gpointer data) -> gboolean {
            auto* s = static_cast<Seen*>(data);
            const auto* e = static_cast<const XEvent*>(event);
            if (e->type == ConfigureNotify && e->xconfigure.send_event && e->xconfigure.window == s->window)
                s->places.emplace_back(e->xconfigure.x, e->xconfigure.y);
            return FALSE;
        }),
        &seen);
    struct Unwatch {
        GdkDisplay* display;
        gulong handler;
        ~Unwatch() { g_signal_handler_disconnect(display, handler); }
    } unwatch{display, watching};
    // The window manager answers moves in the order they were asked for:
    // once it has answered this one, it has answered every move of the
    // restore's, and what it says from here on is new.
    const ScreenRect elsewhere{before.x + 120, before.y + 80, before.width, before.height};
    const std::pair<int, int> elsewherePlace{elsewhere.x, elsewhere.y};
    WindowPlacement::move(window, elsewhere.x, elsewhere.y);
    ASSERT_TRUE(test::waitFor([&] { return !seen.places.empty() && seen.places.back() == elsewherePlace; }))
        << WindowPlacement::frame(window).text();
    seen.places.clear();
    // Each change of the borders handed out before the next (a hold reads
    // them when it hears of a change): a hold still in force has asked for
    // its moves by the end. A move asked after them on the same connection
    // is the window manager's to answer after theirs.
    for (const auto& extents : {std::vector<long>{0, 0, 0, 0}, borders}) {
        publishFrameExtents(window, extents);
        gdk_display_sync(display);
        EXPECT_TRUE(test::drainMainLoop());
    }
    const ScreenRect last{elsewhere.x + 40, elsewhere.y, elsewhere.width, elsewhere.height};
    WindowPlacement::move(window, last.x, last.y);
    const std::pair<int, int> lastPlace{last.x, last.y};
    EXPECT_TRUE(test::waitFor([&] { return !seen.places.empty() && seen.places.back() == lastPlace; }));
    for (const auto& [x, y] : seen.places)
        EXPECT_TRUE(x == last.x && y == last.y) << "moved to " << x << ", " << y << " after the mode went";
    EXPECT_EQ(WindowPlacement::frame(window), last) << WindowPlacement::frame(window).text();
}

// A window that is not on screen leaves full screen within the toolkit's
// own call: the wait ends once and takes its ceiling with it, so nothing of
// the ended wait runs when the ceiling's moment comes.
TEST_F(TelevisionOnX11, AHiddenWindowLeavesFullScreenOnceAndTheWaitsCeilingGoes) {
    gtk_window_fullscreen(window);
    ASSERT_TRUE(test::waitFor([&] { return gtk_window_is_fullscreen(window); }));
    gtk_widget_set_visible(GTK_WIDGET(window), false);
    ASSERT_TRUE(test::waitFor([&] { return !gtk_widget_get_mapped(GTK_WIDGET(window)); }));
    ASSERT_TRUE(gtk_window_is_fullscreen(window));
    int left = 0;
    WindowPlacement::afterLeavingFullscreen(window, *timeline, [&] { ++left; });
    EXPECT_FALSE(gtk_window_is_fullscreen(window));
    EXPECT_TRUE(test::waitFor([&] { return left == 1; }));
    EXPECT_EQ(timeline->waiting(), 0u) << "the ended wait's ceiling is still set";
    timeline->advance(2.0);
    EXPECT_TRUE(test::drainMainLoop());
    EXPECT_EQ(left, 1);
}

// A window manager slow to answer, as on a loaded machine: the wait for the
// window to leave full screen follows its answer, not the clock (a frame
// given back before the answer is undone by the manager's own restore).
TEST_F(TelevisionOnX11, TheWaitForLeavingFullScreenFollowsASlowWindowManager) {
    gtk_window_fullscreen(window);
    ASSERT_TRUE(test::waitFor([&] { return gtk_window_is_fullscreen(window); }));
    const pid_t manager = test::WmDisplay::shared().windowManager();
    ASSERT_GT(manager, 0);
    ASSERT_EQ(kill(manager, SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{manager};
    int left = 0;
    WindowPlacement::afterLeavingFullscreen(window, *timeline, [&] { ++left; });
    // Two seconds without an answer: more than a loaded machine's manager
    // has been seen to take.
    timeline->advance(2.0);
    EXPECT_TRUE(test::drainMainLoop());
    EXPECT_EQ(left, 0) << "the wait ended before the window manager answered";
    kill(manager, SIGCONT);
    EXPECT_TRUE(test::waitFor([&] { return left == 1 && !gtk_window_is_fullscreen(window); }));
    EXPECT_EQ(timeline->waiting(), 0u) << "the ended wait's ceiling is still set";
}

TEST_F(TelevisionOnX11, AWindowInFullScreenLeavesItBeforeTheMoveAndGetsItBack) {
    addTelevision();
    gtk_window_fullscreen(window);
    ASSERT_TRUE(test::waitFor([&] { return gtk_window_is_fullscreen(window) && WindowPlacement::frame(window) == kPanel; }));
    auto& tv = make();
    EXPECT_EQ(tv.enter(window), std::optional<std::string>(kTv));
    EXPECT_EQ(count("ORLEN_TV: leaving full screen before moving to SONY TV  *30"), 1) << all();
    EXPECT_FALSE(tv.active());
    ASSERT_TRUE(test::waitFor([&] { return tv.active() && onTelevision(); })) << all();
    tv.exit(nullptr, "asked");
    ASSERT_TRUE(test::waitFor([&] { return gtk_window_is_fullscreen(window) && WindowPlacement::frame(window) == kPanel; }))
        << WindowPlacement::frame(window).text();
}

TEST_F(TelevisionOnX11, InPlaceFullScreenBelongsToTheWindowThatEntered) {
    int inPlacePosts = 0, exits = 0;
    FullscreenInPlace inPlace({defaults, center, [this] { return roster.read(); },
                               [this](const std::string& l) { lines.push_back(l); }, [&] { ++exits; }});
    auto token = center.observe(FullscreenInPlace::changed, [&](const Notification&) { ++inPlacePosts; });
    EXPECT_TRUE(inPlace.enabled());
    defaults.set(ChannelsSettings::fullscreenSameSpace.key(), "no");
    EXPECT_TRUE(inPlace.enabled());
    defaults.set(ChannelsSettings::fullscreenSameSpace.key(), false);
    EXPECT_FALSE(inPlace.enabled());

    inPlace.exit(window, false);  // off: nothing
    EXPECT_EQ(inPlacePosts, 0);
    EXPECT_EQ(exits, 0);

    inPlace.enter(window);
    EXPECT_TRUE(inPlace.active());
    EXPECT_EQ(inPlacePosts, 1);
    ASSERT_TRUE(test::waitFor([&] { return gtk_window_is_fullscreen(window) && WindowPlacement::frame(window) == kPanel; }));
    EXPECT_TRUE(WindowMemory::held(*Glib::wrap(window)));

    GtkWindow* other = GTK_WINDOW(gtk_window_new());
    inPlace.exit(other, false);  // not the window that entered
    EXPECT_TRUE(inPlace.active());
    EXPECT_EQ(exits, 0);
    destroyWindow(other);

    inPlace.exit(window, true);  // the page keeps its own full screen
    EXPECT_FALSE(inPlace.active());
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(inPlacePosts, 2);
    ASSERT_TRUE(test::waitFor([&] { return !gtk_window_is_fullscreen(window); }));

    inPlace.enter(window);
    inPlace.exit(window, false);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(count("ORLEN_FULLSCREEN in place: on, frame "), 2) << all();
    EXPECT_EQ(count("ORLEN_FULLSCREEN in place: off, frame "), 2) << all();
}

}  // namespace
}  // namespace orlen
