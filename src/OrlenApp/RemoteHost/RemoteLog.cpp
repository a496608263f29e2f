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
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(stamp) + " " + Log::escape(line) + "\n";
}

void RemoteLog::write(std::string_view line) {
    if (kind_.echo) Log::line(line);
    std::string e = entry(line, clock_());
    queue_.post([this, e = std::move(e)] { append(e); });
}

void RemoteLog::flush() {
    queue_.sync([] {});
}

void RemoteLog::append(const std::string& e) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::create_directories(folder_, ec)) fs::permissions(folder_, fs::perms::owner_all, ec);
    // Only the log itself rolls over: a link planted in its place is left
    // where it is (and the append refuses it).
    const bool regular = fs::is_regular_file(fs::symlink_status(file(), ec));
    const std::uintmax_t size = regular ? fs::file_size(file(), ec) : 0;
    if (regular && !ec && size > kind_.rotateAbove) {
        std::filesystem::remove(previous(), ec);
        std::filesystem::rename(file(), previous(), ec);
    }
    AppendFile::append(file(), e);
}

}  // namespace orlen
