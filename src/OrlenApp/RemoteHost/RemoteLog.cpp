/*
 * Writers stamp their lines on the calling thread and leave them in `waiting_`; a job on the
 * serial queue swaps that list out and appends it to the file, rolling the file over in between
 * once it has grown past the limit. `waitingLock_` guards the list and `posted_`, and is not held
 * during file work. The file is measured, renamed and appended to only on the queue, so it needs
 * no lock of its own.
 */
#include "RemoteHost/RemoteLog.hpp"

#include <cstdlib>
#include <ctime>
#include <system_error>

#include "Platform/AppendFile.hpp"
#include "Platform/Log.hpp"

namespace orlen {

std::filesystem::path RemoteLog::defaultFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::filesystem::path base;
    // A relative or empty XDG_STATE_HOME is passed over, as the folder would otherwise hang on the
    // working directory.
    if (state && *state == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "state";
    }
    return base / "Orlen Player" / "Logs";
}

RemoteLog::RemoteLog(std::filesystem::path folder, Clock clock) : RemoteLog(std::move(folder), std::move(clock), Kind{}) {}

RemoteLog::RemoteLog(std::filesystem::path folder, Clock clock, Kind kind)
    : folder_(std::move(folder)), clock_(std::move(clock)), kind_(std::move(kind)) {}

std::string RemoteLog::entry(std::string_view line, std::chrono::system_clock::time_point when) {
    return stamped(Log::escape(line), when);
}

std::string RemoteLog::stamped(std::string_view escaped, std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string e(stamp);
    e += ' ';
    e += escaped;
    e += '\n';
    return e;
}

void RemoteLog::write(std::string_view line) { writeEscaped(Log::escape(line)); }

void RemoteLog::writeEscaped(std::string_view escaped) {
    // Escaping is idempotent: the echo only looks the line over.
    if (kind_.echo) Log::line(escaped);
    std::string e = stamped(escaped, clock_());
    {
        std::lock_guard held(waitingLock_);
        waiting_.push_back(std::move(e));
        // The job already posted takes this entry too: three writes before the queue comes round
        // cost one job.
        if (posted_) return;
        posted_ = true;
    }
    queue_.post([this] { appendWaiting(); });
}

void RemoteLog::flush() {
    // The queue is serial, so this empty job ends only after the appends posted before it.
    queue_.sync([] {});
}

std::optional<std::uintmax_t> RemoteLog::sizeNow() const {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(file(), ec);
    if (status.type() == fs::file_type::not_found) return 0;
    if (!fs::is_regular_file(status)) return std::nullopt;
    const std::uintmax_t size = fs::file_size(file(), ec);
    if (ec) return std::nullopt;
    return size;
}

void RemoteLog::appendWaiting() {
    namespace fs = std::filesystem;
    std::vector<std::string> entries;
    {
        // The list is taken and the flag cleared under one lock: a write before this joins the
        // batch, a write after it posts a new job, and no entry is left without one.
        std::lock_guard held(waitingLock_);
        entries.swap(waiting_);
        posted_ = false;
    }
    std::error_code ec;
    if (fs::create_directories(folder_, ec)) fs::permissions(folder_, fs::perms::owner_all, ec);
    // Each entry sees the size the file would have had after the ones before
    // it; the file is looked at again only after a roll-over or a failed
    // append. Only the log itself rolls over: a link planted in its place is
    // left where it is (and the append refuses it).
    std::optional<std::uintmax_t> size = sizeNow();
    std::string run;
    const auto appendRun = [&] {
        if (run.empty()) return;
        if (AppendFile::append(file(), run)) {
            if (size) *size += run.size();
        } else {
            size = sizeNow();
        }
        run.clear();
    };
    for (const std::string& e : entries) {
        // With 999,990 bytes in the file and 20 in the run this is 1,000,010, so the run is
        // written out and the file rolled over before this entry. An unknown size never rolls
        // over.
        const std::uintmax_t before = size ? *size + run.size() : 0;
        if (size && before > kind_.rotateAbove) {
            appendRun();
            // Asked again because a failed append measures the file anew, and it may then be
            // within the limit.
            if (size && *size > kind_.rotateAbove) {
                fs::remove(previous(), ec);
                fs::rename(file(), previous(), ec);
                size = sizeNow();
            }
        }
        run += e;
    }
    appendRun();
}

}  // namespace orlen
