#include "RemoteHost/RemoteActivity.hpp"

#include <ctime>

#include "MediaControl/ControlLog.hpp"
#include "Platform/MainQueue.hpp"
#include "RemoteHost/RemoteLog.hpp"

namespace orlen {

namespace {
double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

RemoteActivity::RemoteActivity(WallClock wall, Monotonic monotonic)
    : wall_(std::move(wall)), monotonic_(monotonic ? std::move(monotonic) : Monotonic(&steadySeconds)) {}

std::string RemoteActivity::stamp(std::chrono::system_clock::time_point when) {
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d:%02d %s", hour, local.tm_min, local.tm_sec,
                  local.tm_hour < 12 ? "AM" : "PM");
    return text;
}

void RemoteActivity::note(std::string_view line) { note(std::vector<std::string>{std::string(line)}); }

void RemoteActivity::note(const std::vector<std::string>& added) {
    if (added.empty()) return;
    std::vector<std::string> lines = recent.get();
    const std::string when = stamp(wall_());
    for (const auto& line : added) lines.push_back(when + "  " + line);
    if (lines.size() > keep) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(keep));
    recent = std::move(lines);
}

void RemoteActivity::noteMovement(std::string_view kind, long long dx, long long dy,
                                  const std::function<void(const std::string&)>& log) {
    if (kind != "pointer" && kind != "scroll") return;
    moveKind_ = std::string(kind);
    moveDeltas_ += 1;
    moveDX_ += dx;
    moveDY_ += dy;
    const double now = monotonic_();
    if (now - moveLoggedAt_ < 1.0) return;
    moveLoggedAt_ = now;
    const std::string line = "remote " + moveKind_ + ": " + std::to_string(moveDeltas_) + " delta(s), " +
                             std::to_string(moveDX_) + "," + std::to_string(moveDY_) + " in the last second";
    moveDeltas_ = moveDX_ = moveDY_ = 0;
    if (log) log(line);
}

void RemoteActivity::connect(RemoteLog& log) {
    ControlLog::setSink([&log, this, alive = alive_, pending = pending_](const std::string& line) {
        // The control log has escaped the line already.
        log.writeEscaped(line);
        {
            std::lock_guard held(pending->lock);
            pending->lines.push_back(line);
            // The list shows the newest; older ones waiting would only be dropped.
            if (pending->lines.size() > keep) pending->lines.erase(pending->lines.begin());
            if (pending->posted) return;
            pending->posted = true;
        }
        // One turn of the main loop a tenth of a second later takes every line
        // that arrived meanwhile: a line at a time, a busy server would wake
        // the main loop (and lose the core to it) for each.
        MainQueue::afterCommon(linesAfter, [this, alive, pending] {
            std::vector<std::string> lines;
            {
                std::lock_guard held(pending->lock);
                lines.swap(pending->lines);
                pending->posted = false;
            }
            if (*alive) note(lines);
        });
    });
}

void RemoteActivity::disconnect() { ControlLog::setSink({}); }

}  // namespace orlen
