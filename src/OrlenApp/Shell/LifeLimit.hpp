#pragma once
// A test instance ends itself: after its life limit (ShellVerify reads it:
// "ORLEN_MAXLIFE", then "ORLEN_VERIFY_MAXLIFE", else 240 s) it quits through
// the ordinary quit path, and a watchdog thread of its own ends the process
// with status 0 twenty seconds later should that quit never finish. No limit
// (not a test instance, or a limit of 0 or less): nothing at all.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/MainQueue.hpp"
#include "Platform/Timeline.hpp"

namespace orlen {

struct LifeLimit {
    static constexpr double defaultSeconds = 240;
    static constexpr double watchdogMargin = 20;

    // "ORLEN_VERIFY: this instance ends itself in %.0f s" and the two later lines.
    static std::string armedLine(double limit);
    static std::string reachedLine();
    static std::string watchdogLine(double seconds);

    struct Setup {
        std::function<void(const std::string& line)> log;   // the system log when empty
        // Starts the watchdog for `seconds`; a detached thread that logs and
        // ends the process when empty.
        std::function<void(double seconds)> watchdog;
    };
    // Arms the limit: the log line, the quit after it (`terminate`, on the
    // main loop, on `time`) and the watchdog. Answers the limit, or none
    // when nothing was armed. The quit timer is never cancelled.
    static std::optional<double> arm(std::optional<double> limit, std::function<void()> terminate,
                                     const std::shared_ptr<Timeline>& time, Setup setup = {});

    // The real watchdog: sleeps `seconds` on a thread of its own, logs and
    // ends the process with status 0.
    static void startWatchdog(double seconds);
};

}  // namespace orlen
