/*
 * Keeps the latest watching probe and remote command as uptime stamps under one lock, and turns
 * them into ages when asked. holdReason passes the ages to LiveWorkPolicy, while a snapshot judges
 * the freshness of the watching probe itself.
 */
#include "Support/OrlenLiveWork.hpp"

#include <ctime>

#include "ChannelKeys/LiveWorkPolicy.hpp"
#include "Platform/Log.hpp"

namespace orlen {

// Whole seconds plus nanoseconds: 12 s and 500000000 ns give 12.5.
double OrlenLiveWork::uptime() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

std::optional<std::string> OrlenLiveWork::holdReason() const {
    std::lock_guard guard(lock_);
    // Read with the lock held, as the writers do, so no stamp can be later than this reading.
    double now = uptime();
    std::optional<double> watchingAgo, remoteAgo;
    if (watchingAt_) watchingAgo = now - *watchingAt_;
    if (remoteAt_) remoteAgo = now - *remoteAt_;
    auto reason = LiveWorkPolicy::holdReason(watching_, watchingAgo, remoteAgo);
    if (reason) Log::line("[QXUpdate] live work: " + *reason);
    return reason;
}

void OrlenLiveWork::noteWatching(bool watching) {
    std::lock_guard guard(lock_);
    watching_ = watching;
    watchingAt_ = uptime();
}

void OrlenLiveWork::notePlaying() { noteWatching(true); }

OrlenLiveWork::Snapshot OrlenLiveWork::snapshot() const { return snapshotAt(uptime()); }

OrlenLiveWork::Snapshot OrlenLiveWork::snapshotAt(double now) const {
    std::lock_guard guard(lock_);
    Snapshot s;
    // Both ends count: a stamp of 100 is fresh at 115, but not at 116, nor at 99, which a caller's
    // own time may give.
    bool fresh = watchingAt_ && now - *watchingAt_ >= 0 && now - *watchingAt_ <= LiveWorkPolicy::watchingFreshFor;
    s.watching = watching_ && fresh;
    if (remoteAt_) s.remoteAgo = now - *remoteAt_;
    s.watchingAt = watchingAt_;
    return s;
}

void OrlenLiveWork::noteRemoteCommand() {
    std::lock_guard guard(lock_);
    remoteAt_ = uptime();
}

}  // namespace orlen
