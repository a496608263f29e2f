#pragma once
// Frames of a scrolled view, one scroll step per frame: for each step, the
// time from the step to the end of the next frame painted (what the user
// waits for), and the frame's own work, from its clock's start to the end of
// its painting.
//
// The window's frame clock starts a frame no sooner than one refresh interval
// after the last one began. A step made just after a frame ends therefore
// waits out the rest of that interval before its own frame starts, so the
// time to the next painted frame is about one interval (16.7 ms at 60 Hz) plus
// the difference between the two frames' work even when every frame is on
// time: it cannot show whether a frame fits its slot. The work of each frame
// and the slots that went by without a frame do.
#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <vector>

#include "Platform/MainQueue.hpp"
#include "support/BenchStats.hpp"

namespace orlen::bench {

struct ScrollFrames {
    std::vector<double> latency;  // step to the end of its frame, ms
    std::vector<double> work;     // the frame's start to the end of its painting, ms
    std::vector<double> cpu;      // the toolkit thread's CPU time over that span, ms (what load cannot stretch)
    long missedSlots = 0;         // refresh slots that went by between two frames
    double refreshMs = 1000.0 / 60;
};

// The calling thread's CPU time, ms.
inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

inline ScrollFrames scrollFrames(GtkWidget* window, int steps, const std::function<void()>& step) {
    using Clock = std::chrono::steady_clock;
    struct Marks {
        Clock::time_point started{}, painted{};
        double cpuStarted = 0, cpuPainted = 0;
        int count = 0;
    } marks;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    const gulong begun = g_signal_connect_swapped(
        clock, "before-paint", G_CALLBACK(+[](Marks* m) {
            m->started = Clock::now();
            m->cpuStarted = threadCpuMs();
        }),
        &marks);
    const gulong ended = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Marks* m) {
                                                      m->painted = Clock::now();
                                                      m->cpuPainted = threadCpuMs();
                                                      ++m->count;
                                                  }),
                                                  &marks);
    ScrollFrames out;
    gint64 refreshUs = 0;
    gdk_frame_clock_get_refresh_info(clock, 0, &refreshUs, nullptr);
    if (refreshUs > 0) out.refreshMs = double(refreshUs) / 1000;
    Clock::time_point lastStart{};
    for (int i = 0; i < steps; ++i) {
        const int before = marks.count;
        const auto t = Clock::now();
        step();
        gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
        MainQueue::runUntil([&] { return marks.count > before; }, 60);
        out.latency.push_back(elapsedMs(t, marks.painted));
        out.work.push_back(elapsedMs(marks.started, marks.painted));
        out.cpu.push_back(marks.cpuPainted - marks.cpuStarted);
        if (i > 0) out.missedSlots += std::max(0L, std::lround(elapsedMs(lastStart, marks.started) / out.refreshMs) - 1);
        lastStart = marks.started;
    }
    g_signal_handler_disconnect(clock, begun);
    g_signal_handler_disconnect(clock, ended);
    return out;
}

}  // namespace orlen::bench
