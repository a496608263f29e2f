/*
 * Both classes lock their own mutex in every method shown here, so server threads can look up
 * routes or stamp the clock while another thread writes.
 */
#include "MediaServe/MeshRoutes.hpp"

namespace orlen {

void MeshRoutes::add(std::string path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[std::move(path)] = std::move(route);
}

std::optional<MeshRoutes::Route> MeshRoutes::find(std::string_view path) const {
    std::lock_guard lock(mutex_);
    auto it = routes_.find(path);
    if (it == routes_.end()) return std::nullopt;
    // Returns a copy, so the caller runs it after the lock is released.
    return it->second;
}

void MeshStreamClock::stamp() {
    std::lock_guard lock(mutex_);
    last_ = clock_->monotonic();
}

std::optional<double> MeshStreamClock::secondsSinceLastStream() const {
    std::lock_guard lock(mutex_);
    if (!last_) return std::nullopt;
    return clock_->monotonic() - *last_;
}

}  // namespace orlen
