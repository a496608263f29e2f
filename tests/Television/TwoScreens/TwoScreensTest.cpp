// Television mode on desktops with two screens and no panel, the way a person
// has them: Xorg with the dummy video driver and two outputs (DUMMY0 1920x1200,
// DUMMY1 1280x720 right of it, each on a CRTC of its own) under openbox, xfwm4
// and mutter, and mutter as a headless Wayland compositor with two virtual
// monitors. The computer's screen is the one showing the main window: the
// launch card offers the other one, the move fills it, and leaving puts the
// window back where it was. Each desktop is a suite of its own, run in a
// process of its own (the toolkit keeps the first display it opens).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <gdk/x11/gdkx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "OrlenApp/Television/BigScreenOffer.hpp"
#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "OrlenApp/Television/TelevisionMode.hpp"
#include "OrlenApp/Television/WindowPlacement.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "support/LoopWaits.hpp"
#include "support/PrivateBus.hpp"
#include "support/PrivateDisplay.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;
using Screen = BigScreenArrival::Screen;
using Wm = test::PrivateDisplay::WindowManager;

enum class Desktop { openbox, xfwm4, mutter, wayland };

const char* text(Desktop d) {
    switch (d) {
    case Desktop::xfwm4: return "xfwm4";
    case Desktop::mutter: return "mutter";
    case Desktop::wayland: return "mutter on Wayland";
    case Desktop::openbox: break;
    }
    return "openbox";
}

// The program's one desktop: the first suite that runs starts its own, and
// suites of another desktop in the same process are skipped. Never stopped
// from here: the toolkit's last requests at exit would meet a closed display.
struct ProgramDesktop {
    std::optional<Desktop> desktop;
    bool up = false;
    std::string why;
    test::PrivateDisplay x;
    test::PrivateWayland wayland;

    static ProgramDesktop& shared() {
        static ProgramDesktop d;
        return d;
    }
    void start(Desktop d) {
        desktop = d;
        // A session bus of the program's own: mutter and xfwm4 own names on it
        // that another program's desktop would hold on a shared one.
        static const auto* bus = new test::PrivateBus();
        setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
        if (d == Desktop::wayland) {
            if (!wayland.start(&why)) return;
            setenv("XDG_RUNTIME_DIR", wayland.runtimeFolder().c_str(), 1);
            setenv("WAYLAND_DISPLAY", wayland.name().c_str(), 1);
            setenv("GDK_BACKEND", "wayland", 1);
            unsetenv("DISPLAY");
        } else {
            const Wm wm = d == Desktop::xfwm4 ? Wm::xfwm4 : d == Desktop::mutter ? Wm::mutter : Wm::openbox;
            if (!x.startDesktop(wm, &why)) return;
            setenv("DISPLAY", x.name().c_str(), 1);
            setenv("GDK_BACKEND", "x11", 1);
            unsetenv("WAYLAND_DISPLAY");
        }
        setenv("GTK_A11Y", "test", 0);
        up = gtk_init_check();
        if (!up) why = "the toolkit did not open the display";
        else Gtk::init_gtkmm_internals();
    }
};

// A 256-byte EDID with a maker, product, serial, a display name and, for a
// television, a CEA-861 extension block.
std::vector<std::uint8_t> edid(const std::string& name, std::uint8_t serial, bool cea) {
    std::vector<std::uint8_t> e(cea ? 256 : 128, 0);
    const std::uint8_t head[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                 0x4D, 0xD9, 0x7C, 0x07, serial, 0x01, 0x01, 0x01};
    std::copy(std::begin(head), std::end(head), e.begin());
    e[57] = 0xFC;
    for (std::size_t i = 0; i < 13; ++i) e[59 + i] = i < name.size() ? name[i] : (i == name.size() ? 0x0A : 0x20);
    if (cea) {
        e[126] = 1;
        e[128] = 0x02;
        e[129] = 0x03;
    }
    return e;
}

// Changes the outputs, then probes them: the dummy driver's outputs say they
// are connected only once probed, where a card's driver reports a screen
// plugged in by itself (the window manager reads the state last known).
bool xrandr(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xrandr"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::run(argv).status == 0 && test::run({"/usr/bin/xrandr", "--query"}).status == 0;
}

// Gives an output's RandR EDID property these bytes (none: takes it away),
// as a graphics card's driver publishes a screen's EDID.
void setEdid(const std::string& output, const std::vector<std::uint8_t>& bytes) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    XRRScreenResources* res = XRRGetScreenResources(d, DefaultRootWindow(d));
    const Atom atom = XInternAtom(d, RR_PROPERTY_RANDR_EDID, False);
    for (int i = 0; res && i < res->noutput; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(d, res, res->outputs[i]);
        if (info && output == info->name) {
            if (bytes.empty())
                XRRDeleteOutputProperty(d, res->outputs[i], atom);
            else
                XRRChangeOutputProperty(d, res->outputs[i], atom, XA_INTEGER, 8, PropModeReplace, bytes.data(),
                                        static_cast<int>(bytes.size()));
        }
        if (info) XRRFreeOutputInfo(info);
    }
    if (res) XRRFreeScreenResources(res);
    XSync(d, False);
    XCloseDisplay(d);
}

class RecordingCards final : public BigScreenCards {
public:
    int show(const Screen& s, const DisplayRoster::Entry*, std::function<void(Answer)> a) override {
        shown.push_back(s);
        answer = std::move(a);
        open = 1;
        return open;
    }
    void close() override { open = 0; }
    int count() const override { return open; }
    std::vector<std::string> describe() const override { return {}; }
    bool actsOnFirstClick() const override { return true; }
    int open = 0;
    std::vector<Screen> shown;
    std::function<void(Answer)> answer;
};

// Television mode itself behind the offer, as the application has it.
class ModeHost final : public BigScreenHost {
public:
    explicit ModeHost(TelevisionMode& mode) : mode_(mode) {}
    bool televisionActive() const override { return mode_.active(); }
    std::optional<std::string> televisionName() const override { return mode_.displayName(); }
    std::optional<std::string> enterTelevision() override { return mode_.enter(); }
    bool hasMainWindow() const override { return true; }
    void ensureWindow() override {}
    void restoreLidSetting() override {}
    bool openDisplaySettings() override { return false; }
    std::string frontClass() const override { return "orlen-player"; }
    void soundProbe() override {}

private:
    TelevisionMode& mode_;
};

class TwoScreens : public ::testing::Test {
protected:
    void startOn(Desktop d) {
        auto& desktop = ProgramDesktop::shared();
        if (!desktop.desktop) desktop.start(d);
        if (*desktop.desktop != d)
            GTEST_SKIP() << "this process runs " << text(*desktop.desktop) << "; each desktop runs in a process of its own";
        if (!desktop.up) GTEST_SKIP() << text(d) << " cannot run here: " << desktop.why;
        x11 = d != Desktop::wayland;
        fs::create_directories(drm);
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_child(window, gtk_label_new("Orlen"));
        gtk_window_set_default_size(window, 900, 600);
        gtk_widget_set_visible(GTK_WIDGET(window), true);
        ASSERT_TRUE(test::waitFor([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)) && monitorOfWindow(); }));
        settle();
    }
    void TearDown() override {
        offer.reset();
        if (mode) mode->exit(nullptr, "the test ended");
        mode.reset();
        if (window) gtk_window_destroy(window);
        test::drainMainLoop();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    GdkMonitor* monitorOfWindow() const {
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
        return surface ? gdk_display_get_monitor_at_surface(gdk_surface_get_display(surface), surface) : nullptr;
    }
    std::vector<DisplayRoster::Entry> screens() const { return roster.read(); }
    const DisplayRoster::Entry* entryNamed(const std::vector<DisplayRoster::Entry>& entries,
                                           const std::string& connector) const {
        for (const auto& e : entries)
            if (e.connector == connector) return &e;
        return nullptr;
    }
    // Where the window is, once it has settled: the same place two reads
    // 0.2 s apart (the window manager announces no end to its placing).
    struct Place {
        ScreenRect frame;
        GdkMonitor* monitor = nullptr;
        int width = 0, height = 0;
        bool operator==(const Place&) const = default;
    };
    Place place() const {
        return {x11 ? WindowPlacement::frame(window) : ScreenRect{}, monitorOfWindow(),
                gtk_widget_get_width(GTK_WIDGET(window)), gtk_widget_get_height(GTK_WIDGET(window))};
    }
    Place settle() const {
        Place before = place();
        for (int read = 0; read < 100; ++read) {
            MainQueue::runFor(0.2);
            const Place now = place();
            if (now == before) break;
            before = now;
        }
        return before;
    }
    // Puts the window on the screen of this connector: moved there on X11,
    // full screen there on Wayland (where a client cannot place a window).
    void putOn(const std::string& connector) {
        const auto entries = screens();
        const auto* e = entryNamed(entries, connector);
        ASSERT_NE(e, nullptr) << connector;
        if (monitorOfWindow() == e->monitor) return;
        if (x11) {
            WindowPlacement::move(window, e->frame.x + 60, e->frame.y + 60);
        } else {
            ASSERT_NE(e->monitor, nullptr);
            gtk_window_fullscreen_on_monitor(window, e->monitor);
        }
        ASSERT_TRUE(test::waitFor([&] { return monitorOfWindow() == e->monitor; })) << connector;
        settle();
    }
    void make() {
        // The mode settles on the real screens in real time.
        mode = std::make_unique<TelevisionMode>(Timeline::system(), TelevisionMode::Options{
            defaults, center, nullptr, [this] { return screens(); }, [this] { return window; },
            [this](const std::string& l) { lines.push_back(l); }, "test.willTerminate"});
        host = std::make_unique<ModeHost>(*mode);
        BigScreenOffer::Options o;
        o.screens = [this] { return screens(); };
        o.drmRoot = drm;
        o.reportFolder = folder;
        o.log = [this](const std::string& l) { lines.push_back(l); };
        offer = std::make_unique<BigScreenOffer>(defaults, *host, cards, center, time, std::move(o));
    }
    // X11: the frame the X server has; Wayland: the monitor the toolkit
    // reports for the surface.
    bool fills(const DisplayRoster::Entry& screen) const {
        if (!gtk_window_is_fullscreen(window)) return false;
        return x11 ? WindowPlacement::frame(window) == screen.frame : monitorOfWindow() == screen.monitor;
    }
    // The screen of this connector as it is now. A window manager that keeps
    // the screens' layout itself (mutter) answers a change of the outputs it
    // did not make with a layout of its own, and on a loaded machine that
    // comes a while after the change: a frame read before then goes stale.
    bool fills(const std::string& connector) const {
        const auto entries = screens();
        const auto* screen = entryNamed(entries, connector);
        return screen && fills(*screen);
    }
    // The window and the screens as they are now, for a failure's message.
    std::string layout() const {
        std::string out = std::string("window ") + (gtk_window_is_fullscreen(window) ? "full screen" : "windowed") +
                          " at " + WindowPlacement::frame(window).text() + "; screens:";
        for (const auto& e : screens()) out += " " + e.connector + " " + e.frame.text();
        return out;
    }
    std::string all() const {
        std::string out;
        for (auto& l : lines) out += l + "\n";
        return out;
    }

    // Launch with the window on `home`: the card offers `other`, the move
    // fills it, and leaving puts the window back as it was.
    void launchOfferMoveAndBack(const std::string& home, const std::string& other) {
        putOn(home);
        if (HasFatalFailure()) return;
        const Place before = settle();
        const bool wasFullscreen = gtk_window_is_fullscreen(window);
        make();
        offer->start();
        ASSERT_EQ(cards.shown.size(), 1u) << all();
        const auto entries = screens();
        const auto* target = entryNamed(entries, other);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(cards.shown.front().key, target->key) << all();

        cards.answer(BigScreenCards::Answer::move);
        ASSERT_TRUE(test::waitFor([&] { return mode->active() && fills(other); })) << all() << layout();
        mode->exit(nullptr, "asked");
        // Back on its screen, in its frame (X11) or at its size (Wayland).
        ASSERT_TRUE(test::waitFor([&] {
            const Place now = place();
            return gtk_window_is_fullscreen(window) == wasFullscreen && now.monitor == before.monitor &&
                   (x11 ? now.frame == before.frame
                        : wasFullscreen || (now.width == before.width && now.height == before.height));
        })) << all() << "window at " << WindowPlacement::frame(window).text() << ", was " << before.frame.text();
        offer.reset();
        host.reset();
        mode.reset();
        cards.shown.clear();
        lines.clear();
        ChannelKeysSettings::tvDisplayName.remove(defaults);
    }

    void oneScreenThenThree();
    void namedScreenWhereverTheWindowIs();

    bool x11 = true;
    fs::path folder = test::freshFolder("two-screens");
    fs::path drm = folder / "drm";  // no kernel connectors: the display server's screens alone
    DisplayRoster roster{drm, [this] { return window; }};
    Defaults defaults{"two-screens", folder, Defaults::Mode::Memory};
    NotificationCenter center;
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>(1'800'000'000.0);
    RecordingCards cards;
    std::unique_ptr<TelevisionMode> mode;
    std::unique_ptr<ModeHost> host;
    std::unique_ptr<BigScreenOffer> offer;
    std::vector<std::string> lines;
    GtkWindow* window = nullptr;
};

// The two screens as each desktop names them.
std::pair<std::string, std::string> connectors(Desktop d) {
    if (d == Desktop::wayland) return {"Meta-0", "Meta-1"};
    return {"DUMMY0", "DUMMY1"};
}

// Each desktop's suite: the same tests in a process of its own.
#define ORLEN_TWO_SCREEN_TESTS(Suite, desktop)                                                   \
    class Suite : public TwoScreens {                                                            \
    protected:                                                                                   \
        void SetUp() override { startOn(desktop); }                                              \
    };                                                                                           \
    TEST_F(Suite, TheCardOffersTheScreenTheWindowIsNotOnAndTheWayBackIsItsOwn) {                 \
        const auto [first, second] = connectors(desktop);                                        \
        launchOfferMoveAndBack(first, second);                                                   \
        if (HasFatalFailure()) return;                                                           \
        launchOfferMoveAndBack(second, first);                                                   \
    }                                                                                            \
    TEST_F(Suite, OneScreenIsOfferedNothingAndATelevisionBeatsAMonitor) {                        \
        if (!x11) GTEST_SKIP() << "the compositor's virtual monitors are fixed at its start";    \
        oneScreenThenThree();                                                                    \
    }                                                                                            \
    TEST_F(Suite, FullScreenFillsTheScreenNamedWhereverTheWindowIs) {                            \
        if (!x11) GTEST_SKIP() << "a Wayland client names the monitor with its request";         \
        if (desktop == Desktop::openbox) GTEST_SKIP() << "openbox fills the window's own screen"; \
        namedScreenWhereverTheWindowIs();                                                        \
    }

// The window stays on DUMMY0 and asks for full screen with no monitor: the
// window manager fills the screen named, and once the window has left full
// screen the name is forgotten (its own screen is filled again).
void TwoScreens::namedScreenWhereverTheWindowIs() {
    putOn("DUMMY0");
    if (HasFatalFailure()) return;
    const auto entries = screens();
    const auto* home = entryNamed(entries, "DUMMY0");
    const auto* other = entryNamed(entries, "DUMMY1");
    ASSERT_TRUE(home && other);
    WindowPlacement::setFullscreenScreen(window, other->frame);
    gtk_window_fullscreen(window);
    EXPECT_TRUE(test::waitFor([&] { return fills("DUMMY1"); })) << layout();
    bool left = false;
    WindowPlacement::afterLeavingFullscreen(window, *Timeline::system(), [&] { left = true; });
    ASSERT_TRUE(test::waitFor([&] { return left && !gtk_window_is_fullscreen(window); }));
    putOn("DUMMY0");
    if (HasFatalFailure()) return;
    gtk_window_fullscreen(window);
    EXPECT_TRUE(test::waitFor([&] { return fills("DUMMY0"); })) << layout();
    gtk_window_unfullscreen(window);
    EXPECT_TRUE(test::waitFor([&] { return !gtk_window_is_fullscreen(window); }));
}

void TwoScreens::oneScreenThenThree() {
    // DUMMY1 turned off: the window's screen is the only one.
    ASSERT_TRUE(xrandr({"--output", "DUMMY1", "--off"}));
    ASSERT_TRUE(test::waitFor([&] { return screens().size() == 1; }));
    make();
    offer->start();
    EXPECT_TRUE(cards.shown.empty()) << all();
    EXPECT_FALSE(mode->canStart()) << "the computer's own screen is no big screen";
    EXPECT_EQ(mode->enter(), std::nullopt);
    offer.reset();

    // A monitor and a television (a CEA-861 block in its EDID, a name that
    // does not say so) beside it: the television is offered, and the menu's
    // move goes there too.
    struct Restore {
        ~Restore() {
            xrandr({"--output", "DUMMY2", "--off", "--output", "DUMMY1", "--mode", "1280x720", "--pos", "1920x0"});
            setEdid("DUMMY1", {});
            setEdid("DUMMY2", {});
        }
    } restore;
    xrandr({"--addmode", "DUMMY2", "1280x720"});
    ASSERT_TRUE(xrandr({"--output", "DUMMY1", "--mode", "1280x720", "--pos", "1920x0", "--output", "DUMMY2", "--mode",
                        "1280x720", "--pos", "3200x0"}));
    // Published once the outputs are on, as a driver does when it reads them.
    setEdid("DUMMY1", edid("DELL U2723QE", 1, false));
    setEdid("DUMMY2", edid("BRAVIA KD-55", 2, true));
    ASSERT_TRUE(test::waitFor([&] {
        const auto entries = screens();
        const auto* tv = entryNamed(entries, "DUMMY2");
        return entries.size() == 3 && tv && tv->name == "BRAVIA KD-55";
    }));
    putOn("DUMMY0");
    if (HasFatalFailure()) return;
    make();
    offer->start();
    ASSERT_EQ(cards.shown.size(), 1u) << all();
    EXPECT_EQ(cards.shown.front().name, std::optional<std::string>("BRAVIA KD-55")) << all();
    EXPECT_TRUE(cards.shown.front().television);
    ASSERT_EQ(mode->enter(), std::optional<std::string>("BRAVIA KD-55")) << all();
    EXPECT_TRUE(test::waitFor([&] { return fills("DUMMY2"); })) << all() << layout();
    mode->exit(nullptr, "asked");
}

ORLEN_TWO_SCREEN_TESTS(TwoScreensOnOpenbox, Desktop::openbox)
ORLEN_TWO_SCREEN_TESTS(TwoScreensOnXfwm4, Desktop::xfwm4)
ORLEN_TWO_SCREEN_TESTS(TwoScreensOnMutter, Desktop::mutter)
ORLEN_TWO_SCREEN_TESTS(TwoScreensOnWayland, Desktop::wayland)

}  // namespace
}  // namespace orlen
