#pragma once
// Frames a window's clock has finished painting: how many, when the last one
// ended, and (while `recording`) when each ended.
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <vector>

#include "support/BenchStats.hpp"

namespace orlen::bench {

struct Painted {
    int count = 0;
    std::chrono::steady_clock::time_point at{};
    std::vector<std::chrono::steady_clock::time_point> all;
    bool recording = false;
};

inline void watchPaints(GtkWidget* window, Painted& painted) {
    g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint",
                     G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                         auto* p = static_cast<Painted*>(data);
                         ++p->count;
                         p->at = std::chrono::steady_clock::now();
                         if (p->recording) p->all.push_back(p->at);
                     }),
                     &painted);
}

// Runs the main loop until `done` answers true (true) or ten seconds pass
// (false); a wake-up every 50 ms keeps the ceiling when nothing else comes.
template <class F>
bool spin(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const guint wake = g_timeout_add(50, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool met = true;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            met = false;
            break;
        }
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(wake);
    return met;
}

// Milliseconds from `act` until `shown` answers true and a frame has then
// been painted on `widget`'s surface (what the user waits for to see the
// result); without `shown`, to the next frame painted after `act`.
inline double toShownFrame(GtkWidget* widget, const std::function<void()>& act, const std::function<bool()>& shown) {
    GdkSurface* surface = gtk_native_get_surface(gtk_widget_get_native(widget));
    GdkFrameClock* clock = gdk_surface_get_frame_clock(surface);
    bool painted = false;
    gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](bool* f) { *f = true; }), &painted);
    const auto start = std::chrono::steady_clock::now();
    act();
    if (shown) {
        spin(shown);
        painted = false;
        gtk_widget_queue_draw(widget);
    }
    spin([&] { return painted; });
    g_signal_handler_disconnect(clock, handler);
    return elapsedMs(start, std::chrono::steady_clock::now());
}
inline double toNextFrame(GtkWidget* widget, const std::function<void()>& act) { return toShownFrame(widget, act, nullptr); }

}  // namespace orlen::bench
