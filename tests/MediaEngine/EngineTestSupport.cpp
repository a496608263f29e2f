/*
 * Turns engine wake-ups into a flag that the test thread sleeps on. The handler holds the shared
 * state weakly, so a wake-up after the waiter is gone does nothing. waitFor empties the event
 * queue before it sleeps, and the flag keeps a wake-up that arrives in between from being lost.
 */
#include "MediaEngine/EngineTestSupport.hpp"

#include <chrono>

namespace orlen::test {

std::filesystem::path engineMedia(const std::string& name) { return std::filesystem::path(ORLEN_ENGINE_MEDIA) / name; }

EventWaiter::EventWaiter(MPVEngine& engine) : engine_(engine) {
    std::weak_ptr<Signal> weak = signal_;
    engine_.setWakeupHandler([weak] {
        if (auto s = weak.lock()) {
            std::lock_guard guard(s->lock);
            s->woken = true;
            s->wake.notify_all();
        }
    });
}

std::optional<Event> EventWaiter::waitFor(const std::function<bool(const Event&)>& match, double ceiling) {
    // Fixed once, so events that do not match cannot extend the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(ceiling);
    for (;;) {
        while (auto event = engine_.nextEvent()) {
            seen_.push_back(*event);
            // Later events stay queued for the next call.
            if (match(*event)) return event;
        }
        std::unique_lock guard(signal_->lock);
        if (!signal_->wake.wait_until(guard, deadline, [&] { return signal_->woken; })) return std::nullopt;
        signal_->woken = false;
    }
}

std::optional<Event> EventWaiter::waitFor(Event::Kind kind, double ceiling) {
    return waitFor([kind](const Event& e) { return e.kind == kind; }, ceiling);
}

MPVEngine::Options quietOptions() {
    return {{"ao", "null"}, {"hwdec", "no"}, {"load-scripts", "no"}, {"osc", "no"}, {"ytdl", "no"},
            {"load-stats-overlay", "no"}, {"load-osd-console", "no"}, {"input-default-bindings", "no"}, {"gpu-hwdec-interop", "no"}};
}

}  // namespace orlen::test
