#pragma once
// What a background batch of the music store shares with the main loop: a
// step run on the main loop while the batch waits for it (never the
// reverse), a step posted without waiting, and pauses that the store's end
// cuts short. The store ends the link on the main loop before it goes away:
// steps not run by then never run, and every wait returns at once.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace orlen {

class PassLink : public std::enable_shared_from_this<PassLink> {
public:
    // Batch thread: runs `step` on the main loop and waits until it has run;
    // false when the link ended first (the step then never runs).
    bool onMain(std::function<void()> step);
    // Batch thread: runs `step` on the main loop later, unless the link has
    // ended by then.
    void post(std::function<void()> step);
    // Batch thread: waits `seconds`; false, and at once, when the link ends.
    bool pause(double seconds);
    // Main loop: ends the link.
    void end();
    bool ended() const { return ended_.load(); }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::atomic<bool> ended_{false};
};

}  // namespace orlen
