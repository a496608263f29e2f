#pragma once
// The main loop's largest pause while it lives: a 1 ms timer notes the time
// between its turns.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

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

// Prints a main loop's largest pause during some work beside the same loop's
// largest pause idle. The pause is the work's only when the idle loop stays
// under the limit: where the idle loop alone pauses past it (a loaded host, a
// virtual machine's stolen time) the figure cannot be measured here, and the
// line says so with both readings.
inline void printGap(const char* figure, double work, double idle, double limit, const std::string& beside = {}) {
    const std::string more = beside.empty() ? std::string() : "; " + beside;
    if (idle >= limit)
        std::printf("%s NOT MEASURED (the same loop idle paused %.2f ms here, over the %.4g ms limit; during the work "
                    "%.2f ms%s)\n",
                    figure, idle, limit, work, more.c_str());
    else
        std::printf("%s %.2f ms (limit %.4g; the same loop idle %.2f ms%s)\n", figure, work, limit, idle, more.c_str());
}

}  // namespace orlen::bench
