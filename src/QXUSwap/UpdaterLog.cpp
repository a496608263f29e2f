#include "QXUSwap/UpdaterLog.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "Platform/Environment.hpp"
#include "Platform/Log.hpp"

namespace qx {

std::string UpdaterLog::pathFor(const std::string& appName) {
    return (orlen::Environment::stateHome() / appName / "Logs" / kFileName).string();
}

std::string UpdaterLog::stamp(std::time_t when) {
    std::tm local {};
    ::localtime_r(&when, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

std::string UpdaterLog::line(std::time_t when, std::string_view role, std::string_view text) {
    std::string out = stamp(when);
    out += ' ';
    out += role;
    out += ": ";
    out += orlen::Log::escape(text);
    out += '\n';
    return out;
}

void UpdaterLog::append(const std::string& path, std::string_view finishedLine) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const char* p = finishedLine.data();
    size_t left = finishedLine.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    ::close(fd);
}

}  // namespace qx
