/*
 * Builds one text line per event and appends it to the log and, if set, to the bench report.
 * mark() reads the clock, counts milliseconds from the process start fixed in the options, and has
 * line() join the stamp, process id, count and escaped label. The static helpers keep no state,
 * and the lock covers marking and the tracing switch.
 */
#include "OrlenApp/QuickPlayer/QuickTiming.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "Platform/AppendFile.hpp"
#include "Platform/Process.hpp"
#include "QXUSwap/ProcStart.hpp"

namespace orlen {

QuickTiming::Options QuickTiming::standard(const std::filesystem::path& support,
                                           std::optional<std::filesystem::path> bench, const Clock& clock) {
    Options options;
    options.log = support / logName;
    options.bench = std::move(bench);
    options.processStart = processStartWall(clock);
    options.pid = Process::id();
    return options;
}

std::optional<double> QuickTiming::processStartWall(int pid) {
    auto start = qx::ProcStart::of(pid);
    if (!start) return std::nullopt;
    // The kernel counts a process's start from boot, so the boot time is added to get seconds
    // since 1970.
    return Clock::bootWall() + static_cast<double>(start->sec) + static_cast<double>(start->usec) / 1e6;
}

double QuickTiming::processStartWall(const Clock& clock) {
    if (auto start = processStartWall(Process::id())) return *start;
    return clock.wall();
}

QuickTiming::QuickTiming(std::shared_ptr<Clock> clock, Options options)
    : clock_(std::move(clock)), options_(std::move(options)) {}

std::int64_t QuickTiming::sinceStartMs() const {
    return static_cast<std::int64_t>(std::llround((clock_->wall() - options_.processStart) * 1000));
}

bool QuickTiming::tracing() const {
    std::lock_guard guard(lock_);
    return tracing_;
}

void QuickTiming::setTracing(bool on) {
    std::lock_guard guard(lock_);
    tracing_ = on;
}

void QuickTiming::mark(std::string_view label) {
    std::lock_guard guard(lock_);
    // The time is read under the lock; read before it, two threads could write their lines in the
    // opposite order of their stamps.
    double now = clock_->wall();
    auto ms = static_cast<std::int64_t>(std::llround((now - options_.processStart) * 1000));
    std::string text = line(now, options_.pid, ms, label);
    AppendFile::Options logOptions;
    // Only the log gets the size cap of the options; the report is appended with the defaults.
    logOptions.cap = options_.cap;
    AppendFile::append(options_.log, text, logOptions);
    if (options_.bench) AppendFile::append(*options_.bench, text);
}

std::string QuickTiming::stamp(double wall) {
    long long total = std::llround(wall * 1000);
    // Stays within 0 to 999 before 1970 too: -0.5 s is -500 ms, giving 500 ms and second -1, that
    // is 23:59:59.500.
    auto millis = static_cast<int>(((total % 1000) + 1000) % 1000);
    std::time_t seconds = static_cast<std::time_t>((total - millis) / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, millis);
    return text;
}

std::string QuickTiming::escapeLabel(std::string_view label) {
    std::string out;
    out.reserve(label.size());
    for (char ch : label) {
        auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable; an escape byte
                // becomes \x1B.
                if (c < 0x20 || c == 0x7f) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", c);
                    out += hex;
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

std::string QuickTiming::line(double wall, int pid, std::int64_t sinceStartMs, std::string_view label) {
    return stamp(wall) + " pid=" + std::to_string(pid) + " +" + std::to_string(sinceStartMs) + "ms " +
           escapeLabel(label) + "\n";
}

}  // namespace orlen
