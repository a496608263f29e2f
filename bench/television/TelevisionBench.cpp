// Television mode's timings on a display and a sound server of this run's own.
// Prints "<figure> <value> <unit>" lines, each peer beside its figure.
#include <cstdio>
#include <fstream>
#include <iostream>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gdk/x11/gdkx.h>

#include "OrlenApp/Television/AudioOutputs.hpp"
#include "OrlenApp/Television/TelevisionAudio.hpp"
#include "OrlenApp/Television/TelevisionMode.hpp"
#include "OrlenApp/Television/WindowPlacement.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Television/PulseServer.hpp"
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

namespace {
const ScreenRect kTv{1920, 0, 1280, 720};

using bench::plainWindow;
using bench::xrandr;

bool onTv(GtkWindow* w) { return bench::fullScreenOn(w, kTv); }
}  // namespace

namespace {
int measure() {
    auto& display = test::WmDisplay::shared();
    if (!display.start("3200x1200x24")) {
        std::cerr << "bench television: no Xvfb with openbox\n";
        return 1;
    }
    // The windows are drawn as the program draws its own (renderer and frame memory).
    orlen::bench::ProgramDrawing drawing;
    xrandr({"--setmonitor", "eDP-1", "1920/344x1200/194+0+0", "screen"});
    xrandr({"--setmonitor", "HDMI-1", "1280/700x720/400+1920+0", "none"});
    const auto folder = test::freshFolder("bench-tv");
    PulseServer server;
    server.sink("BuiltInSpeakerDevice", "device.description=\"Built-in Speakers\" device.form_factor=internal");
    server.sink("hdmi-sony", "device.description=\"SONY TV\" device.profile.name=hdmi-stereo");
    server.setDefault("BuiltInSpeakerDevice");
    AudioOutputs outputs{server.server()};
    Defaults defaults{"tv", folder, Defaults::Mode::Memory};
    NotificationCenter center;
    TelevisionAudio audio({outputs, defaults, nullptr, folder});
    DisplayRoster roster(folder / "drm");
    GtkWindow* w = plainWindow();
    TelevisionMode mode(Timeline::system(),
                        {defaults, center, nullptr, [&] { return roster.read(); }, [&] { return w; }, nullptr, {}});

    constexpr int runs = 9;
    std::vector<double> enter, follow, pactl, check;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Steady::now();
        mode.enter(w);
        MainQueue::runUntil([&] { return onTv(w); }, 30);
        enter.push_back(bench::elapsedMs(t0, Steady::now()));
        for (int k = 0; k < 200; ++k) {
            auto c0 = Steady::now();
            volatile bool held = mode.holding();
            (void)held;
            check.push_back(bench::elapsedMs(c0, Steady::now()) * 1000.0);
        }
        mode.exit(w, "asked");
        MainQueue::runUntil([&] { return !gtk_window_is_fullscreen(w); }, 30);
        MainQueue::runFor(0.3);
    }

    // The stock window: moved onto the television, then a window manager
    // tool's full screen.
    bool wmctrl = false;
    const auto peer = bench::stockFullScreen(kTv, runs, wmctrl);

    for (int i = 0; i < runs; ++i) {
        auto t0 = Steady::now();
        audio.follow("SONY TV");
        follow.push_back(bench::elapsedMs(t0, Steady::now()));
        audio.giveBack();
        t0 = Steady::now();
        server.pulse({"pactl", "set-default-sink", "hdmi-sony"});
        pactl.push_back(bench::elapsedMs(t0, Steady::now()));
        server.setDefault("BuiltInSpeakerDevice");
    }

    std::printf("enter_fullscreen_ms %.1f ms (limit 150)\n", bench::median(enter));
    bench::printStockFullScreen(peer, wmctrl);
    std::printf("sound_follow_ms %.2f ms (limit 30)\n", bench::median(follow));
    std::printf("pactl_set_default_sink_ms %.2f ms\n", bench::median(pactl));
    std::printf("snap_check_us %.1f us (limit 500)\n", bench::median(check));
    gtk_window_destroy(w);
    return 0;
}
}  // namespace

int main() {
    test::setUpRoot();
    // The sound server and the windows end inside measure(), before their folders go.
    const int status = measure();
    test::tearDownRoot();
    return status;
}
