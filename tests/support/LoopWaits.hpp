#pragma once
// Waits on conditions of the main loop alone (GLib, no toolkit), beside the
// toolkit's in Waits.hpp: a condition the test names has come; everything
// posted to the main queue before now has run; the main queue's timers due
// by a moment have fired. A condition another process or thread makes is
// polled instead. Each wait gives up at a generous ceiling and answers
// whether its condition came.
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <glib.h>

#include "Platform/MainQueue.hpp"

namespace orlen::test {

// How long these waits are willing to wait on a machine under load (the
// ceiling of Waits.hpp too).
inline constexpr double loopWaitCeiling = 30;

// Runs the main loop until `done()` answers true (false at the ceiling).
[[nodiscard]] inline bool waitFor(const std::function<bool()>& done, double ceiling = loopWaitCeiling) {
    return MainQueue::runUntil(done, ceiling);
}

// Asks `done()` until it answers true, for what no main-loop event announces
// (another process's file, a worker thread's result): the main loop wakes at
// least every 10 ms to ask again.
[[nodiscard]] inline bool pollFor(const std::function<bool()>& done, double ceiling = loopWaitCeiling) {
    return MainQueue::runUntil(done, ceiling);
}

// Runs the main loop until nothing is ready to run right now.
inline bool drainMainLoop(double ceiling = loopWaitCeiling) {
    gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(ceiling * 1e6);
    while (g_main_context_pending(nullptr)) {
        if (g_get_monotonic_time() >= deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
    }
    return true;
}

// Runs the main loop until everything posted to the main queue before this
// call has run: posts run in order, so one of its own marks the point.
[[nodiscard]] inline bool drainPosted(double ceiling = loopWaitCeiling) {
    auto reached = std::make_shared<bool>(false);
    MainQueue::post([reached] { *reached = true; });
    return MainQueue::runUntil([reached] { return *reached; }, ceiling);
}

// Runs the main loop until the main queue's standard timers due within
// `seconds` from now have fired: a timer of its own due then marks the point
// (timers fire in due order). For tests of what real timers do.
[[nodiscard]] inline bool timersDue(double seconds, double ceiling = loopWaitCeiling) {
    auto reached = std::make_shared<bool>(false);
    MainQueue::after(seconds, [reached] { *reached = true; });
    return MainQueue::runUntil([reached] { return *reached; }, ceiling + seconds);
}

}  // namespace orlen::test
