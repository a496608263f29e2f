#pragma once
// The record of what the phone remote did: every control-log line goes to
// standard error at once and, stamped "yyyy-MM-dd HH:mm:ss" in local time, to
// "remote.log" in the log folder ($XDG_STATE_HOME/Orlen Player/Logs), appended
// on its own serial queue. Past 1,000,000 bytes the file becomes "remote.log.1"
// (one older generation) before the next entry. File errors are ignored: the
// entry is then only on standard error. Control characters in a line are
// escaped, so one call is always one line of the file.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "Platform/SerialQueue.hpp"

namespace orlen {

class RemoteLog {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    static constexpr std::uintmax_t rotateAbove = 1000000;

    // The log folder: $XDG_STATE_HOME (else ~/.local/state) + "Orlen Player/Logs".
    static std::filesystem::path defaultFolder();

    explicit RemoteLog(std::filesystem::path folder = defaultFolder(), Clock clock = &std::chrono::system_clock::now);
    // Writes what is queued, then stops.
    ~RemoteLog() = default;

    // Any thread; returns before the file is written.
    void write(std::string_view line);
    // Waits until every entry queued so far is written (tests, shut-down).
    void flush();

    std::filesystem::path file() const { return folder_ / "remote.log"; }
    std::filesystem::path previous() const { return folder_ / "remote.log.1"; }

    // The entry for `line` at `when` (local time).
    static std::string entry(std::string_view line, std::chrono::system_clock::time_point when);

private:
    void append(const std::string& entry);

    std::filesystem::path folder_;
    Clock clock_;
    SerialQueue queue_{"com.marivone.orlen.remote-log"};
};

}  // namespace orlen
