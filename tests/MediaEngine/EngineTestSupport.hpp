#pragma once
// Waiting on a real engine by its events: the engine's wake-up handler wakes a
// condition variable and the waiter drains nextEvent() until the event asked
// for arrives (or a generous ceiling passes). Also where the generated clips
// are.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "MediaEngine/MPVEngine.hpp"

namespace orlen::test {

inline constexpr double engineWaitCeiling = 60;

std::filesystem::path engineMedia(const std::string& name);

class EventWaiter {
public:
    explicit EventWaiter(MPVEngine& engine);
    // Drains events until one satisfies `match`; that event, or nullopt when
    // the ceiling passed.
    std::optional<Event> waitFor(const std::function<bool(const Event&)>& match, double ceiling = engineWaitCeiling);
    std::optional<Event> waitFor(Event::Kind kind, double ceiling = engineWaitCeiling);
    // Every event drained so far, in order.
    const std::vector<Event>& seen() const { return seen_; }

private:
    struct Signal {
        std::mutex lock;
        std::condition_variable wake;
        bool woken = false;
    };
    MPVEngine& engine_;
    std::shared_ptr<Signal> signal_ = std::make_shared<Signal>();
    std::vector<Event> seen_;
};

// Options that keep a test engine quiet and cheap: no sound device, software
// decoding, no scripts.
MPVEngine::Options quietOptions();

}  // namespace orlen::test
