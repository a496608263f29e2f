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
#include "support/TestEnv.hpp"
#include "support/WmDisplay.hpp"

namespace orlen::test {
void setUpRoot();  // the test tree of TestEnv, as a test program's main makes it
void tearDownRoot();
}  // namespace orlen::test

using namespace orlen;
using Clock = std::chrono::steady_clock;

namespace {
const ScreenRect kTv{1920, 0, 1280, 720};

bool xrandr(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xrandr"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::run(argv).status == 0;
}

bool onTv(GtkWindow* w) { return gtk_window_is_fullscreen(w) && WindowPlacement::frame(w) == kTv; }

GtkWindow* window() {
    auto* w = GTK_WINDOW(gtk_window_new());
    gtk_window_set_child(w, gtk_label_new("Orlen"));
    gtk_window_set_default_size(w, 900, 600);
    gtk_widget_set_visible(GTK_WIDGET(w), true);
    MainQueue::runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(w)) && WindowPlacement::position(w); }, 10);
    return w;
}

void leave(GtkWindow* w) {
    gtk_window_unfullscreen(w);
    MainQueue::runUntil([&] { return !gtk_window_is_fullscreen(w); }, 5);
    WindowPlacement::move(w, 100, 100);
    MainQueue::runUntil([&] { return WindowPlacement::frame(w).x == 100; }, 5);
}

// What `wmctrl -b add,fullscreen` sends, for a machine without wmctrl.
void netWmFullscreen(unsigned long xid) {
    Display* d = XOpenDisplay(nullptr);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xid;
    e.xclient.message_type = XInternAtom(d, "_NET_WM_STATE", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;
    e.xclient.data.l[1] = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False));
    e.xclient.data.l[3] = 2;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XCloseDisplay(d);
}
}  // namespace

namespace {
int measure() {
    auto& display = test::WmDisplay::shared();
    if (!display.start("3200x1200x24")) {
        std::cerr << "bench television: no Xvfb with openbox\n";
        return 1;
    }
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
    GtkWindow* w = window();
    TelevisionMode mode({defaults, center, nullptr, [&] { return roster.read(); }, [&] { return w; }, nullptr,
                         nullptr, {}});

    constexpr int runs = 9;
    std::vector<double> enter, peer, follow, pactl, check;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        mode.enter(w);
        MainQueue::runUntil([&] { return onTv(w); }, 5);
        enter.push_back(bench::elapsedMs(t0, Clock::now()));
        for (int k = 0; k < 200; ++k) {
            auto c0 = Clock::now();
            volatile bool held = mode.holding();
            (void)held;
            check.push_back(bench::elapsedMs(c0, Clock::now()) * 1000.0);
        }
        mode.exit(w, "asked");
        MainQueue::runUntil([&] { return !gtk_window_is_fullscreen(w); }, 5);
        MainQueue::runFor(0.3);
    }

    // The stock window: moved onto the television, then a window manager
    // tool's full screen.
    const bool wmctrl = test::run({"/bin/sh", "-c", "command -v wmctrl"}).status == 0;
    GtkWindow* stock = window();
    const unsigned long xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(stock)));
    for (int i = 0; i < runs; ++i) {
        WindowPlacement::move(stock, kTv.x + 10, kTv.y + 10);
        MainQueue::runUntil([&] { return WindowPlacement::frame(stock).x == kTv.x + 10; }, 5);
        auto t0 = Clock::now();
        if (wmctrl) {
            char id[32];
            std::snprintf(id, sizeof id, "0x%lx", xid);
            test::run({"/usr/bin/env", "wmctrl", "-i", "-r", id, "-b", "add,fullscreen"});
        } else {
            netWmFullscreen(xid);
        }
        MainQueue::runUntil([&] { return onTv(stock); }, 5);
        peer.push_back(bench::elapsedMs(t0, Clock::now()));
        leave(stock);
    }

    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        audio.follow("SONY TV");
        follow.push_back(bench::elapsedMs(t0, Clock::now()));
        audio.giveBack();
        t0 = Clock::now();
        server.pulse({"pactl", "set-default-sink", "hdmi-sony"});
        pactl.push_back(bench::elapsedMs(t0, Clock::now()));
        server.setDefault("BuiltInSpeakerDevice");
    }

    std::printf("enter_fullscreen_ms %.1f ms (limit 150)\n", bench::median(enter));
    std::printf("%s %.1f ms\n", wmctrl ? "wmctrl_add_fullscreen_ms" : "netwm_add_fullscreen_ms(wmctrl_missing)",
                bench::median(peer));
    std::printf("sound_follow_ms %.2f ms (limit 30)\n", bench::median(follow));
    std::printf("pactl_set_default_sink_ms %.2f ms\n", bench::median(pactl));
    std::printf("snap_check_us %.1f us (limit 500)\n", bench::median(check));
    gtk_window_destroy(stock);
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
