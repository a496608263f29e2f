/*
 * Wakes pausing threads through a condition variable when the flag goes up.
 */
#include "Platform/StopFlag.hpp"

#include <chrono>

namespace orlen {

void StopFlag::raise() {
    {
        // Setting the flag under the lock keeps a pause from missing the wake-up between its test
        // and its wait.
        std::lock_guard hold(lock_);
        raised_ = true;
    }
    changed_.notify_all();
}

bool StopFlag::pause(double seconds) const {
    std::unique_lock hold(lock_);
    if (seconds > 0) {
        ++pausing_;
        changed_.wait_for(hold, std::chrono::duration<double>(seconds), [this] { return raised_.load(); });
        --pausing_;
    }
    return raised_.load();
}

}  // namespace orlen
