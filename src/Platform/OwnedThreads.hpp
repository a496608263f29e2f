#pragma once
// Threads an owner starts, one job each, that end with it: `stop` (the
// destructor calls it) raises the owner's stop flag, which the jobs hand to
// their requests and pauses, and joins every thread still running. The
// threads carry the group's name (top, ps, /proc); finished ones are let go
// as new ones start. Used from one thread (the owner's).
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/StopFlag.hpp"

namespace orlen {

class OwnedThreads {
public:
    explicit OwnedThreads(std::string name);
    ~OwnedThreads();
    OwnedThreads(const OwnedThreads&) = delete;
    OwnedThreads& operator=(const OwnedThreads&) = delete;

    // Runs `job` on a thread of its own; nothing once stopped. An exception
    // that leaves the job ends only that job.
    void start(std::function<void()> job);
    // Raises the flag and joins every thread.
    void stop();
    // The flag the jobs watch; it outlives the group in whoever holds it.
    const std::shared_ptr<StopFlag>& flag() const { return flag_; }
    // Threads started and not yet finished.
    std::size_t running() const;

private:
    struct Worker {
        std::shared_ptr<std::atomic<bool>> done;
        std::thread thread;
    };
    std::string name_;
    std::shared_ptr<StopFlag> flag_ = std::make_shared<StopFlag>();
    std::vector<Worker> workers_;
};

}  // namespace orlen
