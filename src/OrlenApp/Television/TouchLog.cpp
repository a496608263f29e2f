#include "Television/TouchLog.hpp"

#include <cmath>
#include <ctime>
#include <system_error>

#include "ChannelKeys/TouchDecision.hpp"
#include "Platform/AppendFile.hpp"
#include "Platform/FileStatus.hpp"

namespace orlen {

std::filesystem::path TouchLog::fileFor(const std::filesystem::path& stateHome, std::string_view app) {
    return stateHome / TouchDecision::folderName(app) / "Logs" / "touch.log";
}

std::string TouchLog::stamp(double seconds) {
    const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm parts{};
    gmtime_r(&t, &parts);
    char out[32];
    std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return out;
}

TouchLog::TouchLog(std::filesystem::path file, std::shared_ptr<Clock> clock)
    : file_(std::move(file)), clock_(std::move(clock)) {}

TouchLog::~TouchLog() = default;  // the queue writes what it holds, then stops

void TouchLog::write(std::string_view line) {
    std::string text = stamp(clock_->wall()) + " " + std::string(line) + "\n";
    queue_.post([file = file_, text = std::move(text)] {
        // Only this queue writes the file: the size seen here is the size the
        // line is appended to.
        if (auto status = FileStatus::ofEntry(file); status && status->isRegular() && status->size > startOverAbove) {
            std::error_code ec;
            std::filesystem::remove(file, ec);
        }
        AppendFile::append(file, text);
    });
}

void TouchLog::flush() {
    queue_.sync([] {});
}

}  // namespace orlen
