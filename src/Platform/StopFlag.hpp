#pragma once
// A flag an owner raises as it goes away, for the work it started on other
// threads: an HTTP request given `flag()` ends at once as abandoned, and a
// pause taken through `pause` returns as soon as the flag is raised. It is
// never lowered again.
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace orlen {

class StopFlag {
public:
    StopFlag() = default;
    StopFlag(const StopFlag&) = delete;
    StopFlag& operator=(const StopFlag&) = delete;

    void raise();
    bool raised() const noexcept { return raised_.load(); }
    // What HttpClient::Request::abandon takes.
    const std::atomic<bool>* flag() const noexcept { return &raised_; }
    // Waits `seconds`, or less once the flag is raised; whether it was.
    bool pause(double seconds) const;
    // The pauses under way on it now.
    int pausing() const noexcept { return pausing_.load(); }

private:
    std::atomic<bool> raised_{false};
    mutable std::atomic<int> pausing_{0};
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
};

}  // namespace orlen
