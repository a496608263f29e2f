/*
 * One mutex guards the hand-over between the thread that makes the engine and the one that takes
 * or drops it: whoever swaps the pointer out under the lock owns it from then on.
 */
#include "OrlenApp/QuickPlayer/EngineOrder.hpp"

#include <exception>
#include <utility>

namespace orlen {

bool EngineOrder::answered() const {
    std::lock_guard guard(lock_);
    return answered_;
}

void EngineOrder::wait() {
    std::unique_lock guard(lock_);
    answeredChanged_.wait(guard, [this] { return answered_; });
}

std::shared_ptr<MPVEngine> EngineOrder::take(std::string& failure) {
    std::lock_guard guard(lock_);
    // Still empty before the answer or after an early drop, so a null engine can come without a
    // reason.
    failure = failure_;
    return std::exchange(engine_, nullptr);
}

void EngineOrder::drop(const std::function<void(std::shared_ptr<MPVEngine>)>& free) {
    std::shared_ptr<MPVEngine> made;
    {
        std::lock_guard guard(lock_);
        dropped_ = true;
        made = std::exchange(engine_, nullptr);
    }
    // Called with the lock released, so a slow `free` holds up no other caller.
    if (made) free(std::move(made));
}

void EngineOrder::fill(const Make& make) {
    std::shared_ptr<MPVEngine> engine;
    std::string failure;
    try {
        engine = make();
        if (!engine) failure = "no engine";
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "the engine could not be made";
    }
    {
        std::lock_guard guard(lock_);
        if (!dropped_) {
            engine_ = std::exchange(engine, nullptr);
            failure_ = std::move(failure);
        }
        // Set after a drop too, or a thread in wait() would never wake.
        answered_ = true;
        answeredChanged_.notify_all();
    }
    // Dropped while it was made: it ends here, off the main loop.
    engine.reset();
}

}  // namespace orlen
