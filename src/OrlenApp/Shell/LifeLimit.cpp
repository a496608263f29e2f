/*
 * Bounds the life of a process with two timers: a polite quit on the given timeline and, a margin
 * later, a forced exit. The second sleeps on its own thread, so it still fires when the main loop
 * is blocked.
 */
#include "Shell/LifeLimit.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

#include "Platform/Log.hpp"
#include "Platform/Process.hpp"

namespace orlen {

namespace {
std::string seconds0(double s) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f", s);
    return buf;
}
}  // namespace

std::string LifeLimit::armedLine(double limit) { return "ORLEN_VERIFY: this instance ends itself in " + seconds0(limit) + " s"; }

std::string LifeLimit::reachedLine() { return "ORLEN_VERIFY: max life reached, quitting so no test window is left behind"; }

std::string LifeLimit::watchdogLine(double seconds) {
    return "ORLEN_VERIFY: watchdog at " + seconds0(seconds) + " s; the polite quit never ran, exiting cleanly";
}

std::optional<double> LifeLimit::arm(std::optional<double> limit, std::function<void()> terminate,
                                     const std::shared_ptr<Timeline>& time, Setup setup) {
    // The negated comparison turns away NaN as well as 0 and negative limits.
    if (!limit || !(*limit > 0)) return std::nullopt;
    auto log = setup.log ? setup.log : [](const std::string& line) { Log::line(line); };
    log(armedLine(*limit));
    time->after(*limit, [log, terminate = std::move(terminate)] {
        log(reachedLine());
        if (terminate) terminate();
    });
    // Both delays count from this call: a limit of 240 puts the quit at 240 s and the watchdog at
    // 260 s.
    double watchdogAt = *limit + watchdogMargin;
    if (setup.watchdog) setup.watchdog(watchdogAt);
    else startWatchdog(watchdogAt);
    return limit;
}

void LifeLimit::startWatchdog(double seconds) {
    std::thread([seconds] {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        Log::line(watchdogLine(seconds));
        Process::exitNow(0);
    }).detach();
}

}  // namespace orlen
