#include "Music/PassLink.hpp"

#include <chrono>

#include "Platform/MainQueue.hpp"

namespace orlen {

bool PassLink::onMain(std::function<void()> step) {
    auto done = std::make_shared<bool>(false);
    std::shared_ptr<PassLink> self = shared_from_this();
    // The end is written on the main loop only, so a step that finds the
    // link open runs to its end before the store can go away.
    MainQueue::post([self, done, step = std::move(step)] {
        if (self->ended()) return;
        step();
        {
            std::lock_guard g(self->lock_);
            *done = true;
        }
        self->changed_.notify_all();
    });
    std::unique_lock g(lock_);
    changed_.wait(g, [&] { return *done || ended(); });
    return *done;
}

void PassLink::post(std::function<void()> step) {
    std::shared_ptr<PassLink> self = shared_from_this();
    MainQueue::post([self, step = std::move(step)] {
        if (!self->ended()) step();
    });
}

bool PassLink::pause(double seconds) {
    std::unique_lock g(lock_);
    return !changed_.wait_for(g, std::chrono::duration<double>(seconds), [&] { return ended(); });
}

void PassLink::end() {
    {
        std::lock_guard g(lock_);
        ended_ = true;
    }
    changed_.notify_all();
}

}  // namespace orlen
