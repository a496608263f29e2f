/*
 * Spaces request starts by reservation: with a floor of 1, three callers at 10.0 get 10.0, 11.0
 * and 12.0.
 */
#include "MediaMetadata/RequestPacer.hpp"

#include <algorithm>

namespace orlen {

void RequestPacer::pass(const std::function<double()>& now, const std::function<void(double)>& sleep) {
    double wait = 0;
    {
        std::lock_guard g(lock_);
        double at = now();
        wait = std::max(0.0, last_ + floor_ - at);
        last_ = at + wait;
    }
    if (wait > 0) sleep(wait);
}

}  // namespace orlen
