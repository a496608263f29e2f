#pragma once
// A rolling stamped log in the log folder ($XDG_STATE_HOME/Orlen Player/Logs).
// By default the record of what the phone remote did: every control-log line
// goes to standard error at once and, stamped "yyyy-MM-dd HH:mm:ss" in local
// time, to "remote.log", appended on its own serial queue. Past 1,000,000 bytes
// the file becomes "remote.log.1" (one older generation) before the next
// entry. The entries waiting when the queue comes round are appended together,
// split only where the size calls for a roll-over, so the files hold what one
// append an entry would give. The playback log is the same with its own name and size (`Kind`).
// File errors are ignored: the entry is then only on standard error (or
// nowhere, for a log that is not echoed). Control characters in a line are
// escaped, so one call is always one line of the file. A folder this makes is
// the owner's alone (0700), a file 0600; a link in the file's place is
// neither followed nor rolled over.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SerialQueue.hpp"

namespace orlen {

class RemoteLog {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    static constexpr std::uintmax_t rotateAbove = 1000000;

    // Which log: its file name, the size past which it rolls over, and
    // whether each line also goes to standard error.
    struct Kind {
        std::string name = "remote.log";
        std::uintmax_t rotateAbove = RemoteLog::rotateAbove;
        bool echo = true;
    };

    // The log folder: $XDG_STATE_HOME (else ~/.local/state) + "Orlen Player/Logs".
    static std::filesystem::path defaultFolder();

    explicit RemoteLog(std::filesystem::path folder = defaultFolder(), Clock clock = &std::chrono::system_clock::now);
    RemoteLog(std::filesystem::path folder, Clock clock, Kind kind);
    // Writes what is queued, then stops.
    ~RemoteLog() = default;

    // Any thread; returns before the file is written.
    void write(std::string_view line);
    // The same for a line that has been through Log::escape already (the
    // control log's lines), which is not escaped again.
    void writeEscaped(std::string_view escaped);
    // Waits until every entry queued so far is written (tests, shut-down).
    void flush();

    std::filesystem::path file() const { return folder_ / kind_.name; }
    std::filesystem::path previous() const { return folder_ / (kind_.name + ".1"); }

    // The entry for `line` at `when` (local time).
    static std::string entry(std::string_view line, std::chrono::system_clock::time_point when);

private:
    // The entry for an escaped line.
    static std::string stamped(std::string_view escaped, std::chrono::system_clock::time_point when);
    // On the queue: every entry waiting, in order.
    void appendWaiting();
    // The size of the log file, 0 when there is none yet; nothing when it is
    // not a regular file (a link is refused) or its size cannot be read.
    std::optional<std::uintmax_t> sizeNow() const;

    std::filesystem::path folder_;
    Clock clock_;
    Kind kind_;
    // Entries written but not yet taken by the queue; `posted` while a job
    // that will take them is on it.
    std::mutex waitingLock_;
    std::vector<std::string> waiting_;
    bool posted_ = false;
    // Last: its destructor still runs the posted job, which uses the above.
    SerialQueue queue_{"com.marivone.orlen.remote-log"};
};

}  // namespace orlen
