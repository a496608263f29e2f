#include "Support/OrlenLiveWork.hpp"

#include <ctime>
#include <mutex>

#include "Platform/Log.hpp"

namespace orlen {

namespace {
struct Readings {
    std::mutex lock;
    bool watching = false;
    std::optional<double> watchingAt;
    std::optional<double> remoteAt;
};
Readings& readings() {
    static Readings r;
    return r;
}
}  // namespace

double OrlenLiveWork::uptime() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

std::optional<std::string> OrlenLiveWork::holdReason(bool watching, std::optional<double> watchingAgo,
                                                     std::optional<double> remoteAgo) {
    if (watching && watchingAgo && *watchingAgo >= 0 && *watchingAgo <= 15) return "a film is playing";
    if (remoteAgo && *remoteAgo >= 0 && *remoteAgo <= 600)
        return "the remote was used " + std::to_string(static_cast<long>(*remoteAgo / 60)) + " min ago";
    return std::nullopt;
}

std::optional<std::string> OrlenLiveWork::holdReason() {
    auto& r = readings();
    std::lock_guard guard(r.lock);
    double now = uptime();
    std::optional<double> watchingAgo, remoteAgo;
    if (r.watchingAt) watchingAgo = now - *r.watchingAt;
    if (r.remoteAt) remoteAgo = now - *r.remoteAt;
    auto reason = holdReason(r.watching, watchingAgo, remoteAgo);
    if (reason) Log::line("[QXUpdate] live work: " + *reason);
    return reason;
}

void OrlenLiveWork::noteWatching(bool watching) {
    auto& r = readings();
    std::lock_guard guard(r.lock);
    r.watching = watching;
    r.watchingAt = uptime();
}

void OrlenLiveWork::notePlaying() { noteWatching(true); }

OrlenLiveWork::Snapshot OrlenLiveWork::snapshot() { return snapshotAt(uptime()); }

OrlenLiveWork::Snapshot OrlenLiveWork::snapshotAt(double now) {
    auto& r = readings();
    std::lock_guard guard(r.lock);
    Snapshot s;
    bool fresh = r.watchingAt && now - *r.watchingAt >= 0 && now - *r.watchingAt <= 15;
    s.watching = r.watching && fresh;
    if (r.remoteAt) s.remoteAgo = now - *r.remoteAt;
    return s;
}

void OrlenLiveWork::noteRemoteCommand() {
    auto& r = readings();
    std::lock_guard guard(r.lock);
    r.remoteAt = uptime();
}

void OrlenLiveWork::reset() {
    auto& r = readings();
    std::lock_guard guard(r.lock);
    r.watching = false;
    r.watchingAt.reset();
    r.remoteAt.reset();
}

}  // namespace orlen
