#pragma once
// The main loop's largest pause while it lives: a 1 ms timer notes the time
// between its turns.
#include <algorithm>
#include <chrono>

#include "Platform/MainQueue.hpp"

namespace orlen::bench {

class LoopGaps {
public:
    LoopGaps()
        : probe_(MainQueue::every(0.001, [this] {
              auto now = std::chrono::steady_clock::now();
              largest_ = std::max(largest_, now - last_);
              last_ = now;
              return true;
          })) {}
    ~LoopGaps() { probe_.cancel(); }
    LoopGaps(const LoopGaps&) = delete;
    LoopGaps& operator=(const LoopGaps&) = delete;

    // Starts over from now.
    void reset() {
        largest_ = {};
        last_ = std::chrono::steady_clock::now();
    }
    double largestMs() const { return std::chrono::duration<double, std::milli>(largest_).count(); }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration largest_{};
    MainQueue::Timer probe_;
};

}  // namespace orlen::bench
