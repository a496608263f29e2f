#pragma once
// The windows of the television benchmarks on a display of the run's own:
// RandR through the xrandr program, a plain mapped window, full screen asked
// the way a window manager tool asks it, and the way back.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gdk/x11/gdkx.h>
#include <X11/Xlib.h>

#include "OrlenApp/Television/WindowPlacement.hpp"
#include "Platform/MainQueue.hpp"
#include "support/BenchStats.hpp"
#include "support/TestEnv.hpp"

namespace orlen::bench {

inline bool xrandr(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xrandr"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::run(argv).status == 0;
}

inline bool fullScreenOn(GtkWindow* w, const ScreenRect& screen) {
    return gtk_window_is_fullscreen(w) && WindowPlacement::frame(w) == screen;
}

// A 900 × 600 window, mapped and placed.
inline GtkWindow* plainWindow() {
    auto* w = GTK_WINDOW(gtk_window_new());
    gtk_window_set_child(w, gtk_label_new("Orlen"));
    gtk_window_set_default_size(w, 900, 600);
    gtk_widget_set_visible(GTK_WIDGET(w), true);
    MainQueue::runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(w)) && WindowPlacement::position(w); }, 10);
    return w;
}

// Out of full screen and back at 100, 100.
inline void leaveFullScreen(GtkWindow* w) {
    gtk_window_unfullscreen(w);
    MainQueue::runUntil([&] { return !gtk_window_is_fullscreen(w); }, 30);
    WindowPlacement::move(w, 100, 100);
    MainQueue::runUntil([&] { return WindowPlacement::frame(w).x == 100; }, 30);
}

// What `wmctrl -b add,fullscreen` sends, for a machine without wmctrl.
inline void netWmFullscreen(unsigned long xid) {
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

// A stock window put full screen on `screen` by wmctrl (or its request):
// the milliseconds of each of `runs` tries. `wmctrl` tells which was used.
inline std::vector<double> stockFullScreen(const ScreenRect& screen, int runs, bool& wmctrl) {
    wmctrl = test::run({"/bin/sh", "-c", "command -v wmctrl"}).status == 0;
    GtkWindow* stock = plainWindow();
    const unsigned long xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(stock)));
    std::vector<double> out;
    for (int i = 0; i < runs; ++i) {
        WindowPlacement::move(stock, screen.x + 10, screen.y + 10);
        MainQueue::runUntil([&] { return WindowPlacement::frame(stock).x == screen.x + 10; }, 30);
        auto t0 = std::chrono::steady_clock::now();
        if (wmctrl) {
            char id[32];
            std::snprintf(id, sizeof id, "0x%lx", xid);
            test::run({"/usr/bin/env", "wmctrl", "-i", "-r", id, "-b", "add,fullscreen"});
        } else {
            netWmFullscreen(xid);
        }
        MainQueue::runUntil([&] { return fullScreenOn(stock, screen); }, 30);
        out.push_back(elapsedMs(t0, std::chrono::steady_clock::now()));
        leaveFullScreen(stock);
    }
    gtk_window_destroy(stock);
    return out;
}

// The peer's line: the median of `stockFullScreen`, named for the way it went.
inline void printStockFullScreen(const std::vector<double>& peer, bool wmctrl) {
    std::printf("%s %.1f ms\n", wmctrl ? "wmctrl_add_fullscreen_ms" : "netwm_add_fullscreen_ms(wmctrl_missing)",
                median(peer));
}

}  // namespace orlen::bench
