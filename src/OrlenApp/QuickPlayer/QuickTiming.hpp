#pragma once
// The Quick Player's timing log: one line per event of a player's life (launch
// steps, engine events, the first frame, quit), stamped with the UTC time to
// the millisecond, the process id and the milliseconds since the process
// started, for example
//   2026-12-12T14:32:39.123Z pid=4242 +318ms app init
// Lines go to "quickplayer.log" in the support folder (moved to
// "quickplayer.log.old" once it would pass 1 MiB, so it never grows for ever)
// and, when ORLEN_QUICK_TIMING names a file, appended to that report too. Both
// are plain appends that refuse a link, a folder, a FIFO or another user's
// file; a write that fails is dropped, never in a player's way.
//
// Any thread: one mutex keeps each line whole and the lines in call order, and
// also guards the engine-event tracing switch the lanes read.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Clock.hpp"

namespace orlen {

class QuickTiming {
public:
    static constexpr const char* logName = "quickplayer.log";
    static constexpr std::uintmax_t logCap = 1024 * 1024;

    struct Options {
        std::filesystem::path log;
        std::optional<std::filesystem::path> bench;
        // Seconds since 1970.
        double processStart = 0;
        int pid = 0;
        std::uintmax_t cap = logCap;
    };

    // The log in `support`, the bench's report `bench` (QuickRun::
    // timingReport), this process's start and id.
    // (`clock` tells the time when the start cannot be read.)
    static Options standard(const std::filesystem::path& support, std::optional<std::filesystem::path> bench,
                            const Clock& clock);
    // When this process started (seconds since 1970): the boot time plus the
    // kernel's start time of the process; `clock`'s time when that cannot be
    // read.
    static double processStartWall(const Clock& clock);
    // When process `pid` started; none when its record cannot be read.
    static std::optional<double> processStartWall(int pid);

    // Every mark is timed by `clock`.
    QuickTiming(std::shared_ptr<Clock> clock, Options options);
    QuickTiming(const QuickTiming&) = delete;
    QuickTiming& operator=(const QuickTiming&) = delete;

    void mark(std::string_view label);
    // Milliseconds since the process started, rounded.
    std::int64_t sinceStartMs() const;

    // Whether the lanes still trace every engine event (until the first frame).
    bool tracing() const;
    void setTracing(bool on);

    // One line, line feed included; `label` made one line (see escapeLabel).
    static std::string line(double wall, int pid, std::int64_t sinceStartMs, std::string_view label);
    // Backslashes doubled; line feeds, returns and tabs as \n, \r, \t; other
    // control characters as \xHH.
    static std::string escapeLabel(std::string_view label);
    // "2026-12-12T14:32:39.123Z".
    static std::string stamp(double wall);

    const Options& options() const { return options_; }

private:
    std::shared_ptr<Clock> clock_;
    Options options_;
    mutable std::mutex lock_;
    bool tracing_ = true;
};

}  // namespace orlen
