#include "QXUSwap/UpdaterLog.hpp"

#include "Platform/AppendFile.hpp"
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
    // Readable by everyone (0644), as the updater log has always been.
    orlen::AppendFile::append(path, finishedLine, {.mode = 0644});
}

}  // namespace qx
