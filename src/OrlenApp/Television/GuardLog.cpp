/*
 * Builds each log line from the clock's wall time and the escaped message, then hands it to
 * AppendFile with the roll limit.
 */
#include "Television/GuardLog.hpp"

#include <cmath>
#include <ctime>

#include "Platform/AppendFile.hpp"
#include "Platform/Environment.hpp"
#include "Platform/Log.hpp"

namespace orlen {

namespace {

std::string format(double seconds, bool utc, const char* pattern) {
    // Floor, not truncation, keeps times before 1970 in the right second: -0.5 becomes -1, not 0.
    const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm parts{};
    if (utc) gmtime_r(&t, &parts);
    else localtime_r(&t, &parts);
    // The longest stamp, the UTC one, takes 25 characters and a terminator; a longer pattern must
    // still fit.
    char out[48];
    std::strftime(out, sizeof out, pattern, &parts);
    return out;
}

}  // namespace

std::filesystem::path GuardLog::defaultFolder() { return Environment::stateHome() / "Orlen Player" / "Logs"; }

GuardLog::GuardLog(std::filesystem::path file, std::shared_ptr<Clock> clock)
    : file_(std::move(file)), clock_(std::move(clock)) {}

std::string GuardLog::localStamp(double seconds) { return format(seconds, false, "%Y-%m-%d %H:%M:%S"); }

std::string GuardLog::utcStamp(double seconds) { return format(seconds, true, "%Y-%m-%d %H:%M:%S +0000"); }

void GuardLog::write(std::string_view message) const {
    const std::string line = localStamp(clock_->wall()) + " " + Log::escape(message) + "\n";
    AppendFile::append(file_, line, {.cap = rollAt, .rolledSuffix = ".1"});
}

}  // namespace orlen
