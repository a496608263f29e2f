// The big-screen offer's timings on a display of this run's own. Prints
// "<figure> <value> <unit>" lines, each peer beside its figure.
#include <cstdio>
#include <fstream>
#include <iostream>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <gdk/x11/gdkx.h>
#include <X11/extensions/Xrandr.h>

#include "ChannelKeys/ChannelKeysSettings.hpp"
#include "OrlenApp/Television/BigScreenCard.hpp"
#include "OrlenApp/Television/BigScreenOffer.hpp"
#include "OrlenApp/Television/TelevisionMode.hpp"
#include "OrlenApp/Television/WindowPlacement.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "support/BenchStats.hpp"
#include "support/TelevisionWindows.hpp"
#include "support/TestEnv.hpp"
#include "support/WmDisplay.hpp"
#include "support/ProgramDrawing.hpp"

namespace orlen::test {
void setUpRoot();  // the test tree of TestEnv, as a test program's main makes it
void tearDownRoot();
}  // namespace orlen::test

using namespace orlen;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {
const ScreenRect kTv{1920, 0, 1280, 720};

using bench::plainWindow;
using bench::xrandr;

std::string edid(const std::string& name, std::uint8_t serial) {
    std::string e(128, '\0');
    const unsigned char head[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                  0x4D, 0xD9, 0x7C, 0x07, serial, 0x01, 0x01, 0x01};
    std::copy(std::begin(head), std::end(head), e.begin());
    e[57] = char(0xFC);
    for (std::size_t i = 0; i < 13; ++i) e[59 + i] = i < name.size() ? name[i] : (i == name.size() ? 0x0A : 0x20);
    return e;
}

void connector(const fs::path& drm, const std::string& name, const char* enabled, const std::string& bytes,
               const char* status = "connected") {
    fs::create_directories(drm / name);
    std::ofstream(drm / name / "status") << status << "\n";
    std::ofstream(drm / name / "enabled") << enabled << "\n";
    std::ofstream(drm / name / "edid", std::ios::binary) << bytes;
}

// What `xrandr --setmonitor HDMI-1 1280/700x720/400+1920+0 none` asks, sent
// from here so that the clock starts as the server takes it, not when a
// process started on a loaded machine gets round to it.
void plugTelevision() {
    Display* d = XOpenDisplay(nullptr);
    XRRMonitorInfo* m = XRRAllocateMonitor(d, 0);
    m->name = XInternAtom(d, "HDMI-1", False);
    m->x = kTv.x;
    m->y = kTv.y;
    m->width = kTv.width;
    m->height = kTv.height;
    m->mwidth = 700;
    m->mheight = 400;
    XRRSetMonitor(d, DefaultRootWindow(d), m);
    XSync(d, False);
    XRRFreeMonitors(m);
    XCloseDisplay(d);
}

bool onTv(GtkWindow* w) { return bench::fullScreenOn(w, kTv); }

// Television mode on the bench's window.
class Host final : public BigScreenHost {
public:
    Host(TelevisionMode& mode, GtkWindow* w) : mode_(mode), w_(w) {}
    bool televisionActive() const override { return mode_.active(); }
    std::optional<std::string> televisionName() const override { return mode_.displayName(); }
    std::optional<std::string> enterTelevision() override { return mode_.enter(w_); }
    bool hasMainWindow() const override { return true; }
    void ensureWindow() override {}
    void restoreLidSetting() override {}
    bool openDisplaySettings() override { return false; }
    std::string frontClass() const override { return "?"; }
    void soundProbe() override {}

private:
    TelevisionMode& mode_;
    GtkWindow* w_;
};

int measure() {
    auto& display = test::WmDisplay::shared();
    if (!display.start("3200x1200x24")) {
        std::cerr << "bench bigscreen: no Xvfb with openbox\n";
        return 1;
    }
    // The card is a gtkmm window: its wrappers need gtkmm's type table, as a
    // test program's display set-up gives it.
    Gtk::init_gtkmm_internals();
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    xrandr({"--setmonitor", "eDP-1", "1920/344x1200/194+0+0", "screen"});
    xrandr({"--delmonitor", "HDMI-1"});
    const auto folder = test::freshFolder("bench-bigscreen");
    const fs::path drm = folder / "drm";
    connector(drm, "card0-eDP-1", "enabled", edid("Color LCD", 2));
    connector(drm, "card0-HDMI-A-1", "enabled", edid("SONY TV", 1), "disconnected");
    Defaults defaults{"bigscreen", folder, Defaults::Mode::Memory};
    NotificationCenter center;
    DisplayRoster roster(drm);
    GtkWindow* w = plainWindow();
    TelevisionMode mode(Timeline::system(),
                        {defaults, center, nullptr, [&] { return roster.read(); }, [&] { return w; }, nullptr, {}});
    Host host(mode, w);
    BigScreenCardSurfaces cards({defaults, [] { return nullptr; }, [] { return std::string("Shift+Ctrl+B"); }});
    BigScreenOffer::Options o;
    o.screens = [&] { return roster.read(); };
    o.drmRoot = drm;
    o.reportFolder = folder;
    o.log = [](const std::string&) {};
    BigScreenOffer offer(defaults, host, cards, center, Timeline::system(), std::move(o));
    offer.start();

    constexpr int runs = 9;
    // One evaluation with the panel alone, and the poll's tick.
    std::vector<double> evaluate, tick, listMonitors;
    for (int i = 0; i < 200; ++i) {
        auto t0 = Steady::now();
        offer.evaluate();
        evaluate.push_back(bench::elapsedMs(t0, Steady::now()));
        t0 = Steady::now();
        offer.poll();
        tick.push_back(bench::elapsedMs(t0, Steady::now()) * 1000.0);
    }
    for (int i = 0; i < runs; ++i) {
        auto t0 = Steady::now();
        xrandr({"--listactivemonitors"});
        listMonitors.push_back(bench::elapsedMs(t0, Steady::now()) * 1000.0);
    }

    // Plugged: the monitor appears; the card is on the television once the
    // settle has passed. Then its main button: full screen there.
    std::vector<double> plug, click;
    int unseen = 0;
    for (int i = 0; i < runs; ++i) {
        // A television not offered before (one offer per screen in ten
        // minutes): a serial of its own each time.
        connector(drm, "card0-HDMI-A-1", "enabled", edid("SONY TV", std::uint8_t(10 + i)), "connected");
        auto t0 = Steady::now();
        plugTelevision();
        const bool shown = MainQueue::runUntil(
            [&] {
                auto* tv = static_cast<Gtk::Window*>(cards.window());
                return tv && tv->get_mapped();
            },
            10);
        if (shown) plug.push_back(bench::elapsedMs(t0, Steady::now()));
        else ++unseen;
        if (shown) {
            const auto screens = offer.roster(true);
            const auto tv = std::find_if(screens.begin(), screens.end(), [](const auto& s) { return !s.builtin; });
            t0 = Steady::now();
            offer.moveOrlen(*tv, "bench pressed the card");
            if (MainQueue::runUntil([&] { return onTv(w); }, 30)) click.push_back(bench::elapsedMs(t0, Steady::now()));
            mode.exit(w, "asked");
            MainQueue::runUntil([&] { return !gtk_window_is_fullscreen(w); }, 30);
            ChannelKeysSettings::bigScreenAlways.write(defaults, std::vector<std::string>{});
        }
        xrandr({"--delmonitor", "HDMI-1"});
        connector(drm, "card0-HDMI-A-1", "enabled", edid("SONY TV", std::uint8_t(10 + i)), "disconnected");
        MainQueue::runUntil([&] { return offer.previous().size() == 1 && !offer.openKey(); }, 10);
    }

    // The stock window: moved onto the television, then a window manager
    // tool's full screen.
    xrandr({"--setmonitor", "HDMI-1", "1280/700x720/400+1920+0", "none"});
    bool wmctrl = false;
    const auto peer = bench::stockFullScreen(kTv, runs, wmctrl);

    std::printf("evaluate_ms %.3f ms (limit 2)\n", bench::median(evaluate));
    std::printf("poll_tick_us %.1f us (limit 300)\n", bench::median(tick));
    std::printf("xrandr_listactivemonitors_us %.1f us\n", bench::median(listMonitors));
    if (plug.empty()) std::printf("plug_to_card_ms NOT MEASURED: the card never showed\n");
    else std::printf("plug_to_card_ms %.1f ms (limit 1300; %d of %d plug-ins unseen)\n", bench::median(plug), unseen, runs);
    if (click.empty()) std::printf("click_to_tv_ms NOT MEASURED: never on the television\n");
    else std::printf("click_to_tv_ms %.1f ms (limit 400)\n", bench::median(click));
    bench::printStockFullScreen(peer, wmctrl);
    gtk_window_destroy(w);
    xrandr({"--delmonitor", "HDMI-1"});
    return 0;
}
}  // namespace

int main() {
    test::setUpRoot();
    const int status = measure();
    test::tearDownRoot();
    return status;
}
