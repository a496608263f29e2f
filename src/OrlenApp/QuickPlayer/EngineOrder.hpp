#pragma once
// An engine being made off the main loop: libmpv's and FFmpeg's libraries
// loaded on their first call, the engine created, its options set and
// initialised, on a thread of the reaper's (EngineReaper::order). The host
// view that ordered it takes it on the main loop once it is answered; a view
// that no longer wants it drops the order, and an engine made after the drop
// is destroyed on the thread that made it, never on the main loop.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "MediaEngine/MPVEngine.hpp"

namespace orlen {

class EngineOrder {
public:
    using Make = std::function<std::shared_ptr<MPVEngine>()>;

    // Whether the engine (or why there is none) is there to take.
    bool answered() const;
    // Waits for the answer.
    void wait();
    // The engine made, once (none after that, after a drop, or when making
    // it failed: `failure` then says why).
    std::shared_ptr<MPVEngine> take(std::string& failure);
    // The view no longer wants the engine: one already made goes to `free`
    // (the reaper), one still being made is destroyed where it is made.
    void drop(const std::function<void(std::shared_ptr<MPVEngine>)>& free);

    // The maker's side, on its own thread: makes the engine and keeps it
    // for the view, or destroys it there when the order was dropped.
    void fill(const Make& make);

private:
    mutable std::mutex lock_;
    std::condition_variable answeredChanged_;
    bool answered_ = false;
    bool dropped_ = false;
    std::shared_ptr<MPVEngine> engine_;
    std::string failure_;
};

}  // namespace orlen
