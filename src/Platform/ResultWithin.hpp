#pragma once
// Work whose caller stops waiting after a while: `work` runs on a worker of
// its own, and the caller takes its result if it comes within `seconds`. A
// result that comes later lands in the worker's slot and goes with it.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace orlen {

// `work` returns std::optional<T>; none when it returned none or did not
// answer in time.
template <class T, class Work>
std::optional<T> resultWithin(double seconds, Work work) {
    struct Slot {
        std::mutex lock;
        std::condition_variable done;
        bool answered = false;
        std::optional<T> value;
    };
    auto slot = std::make_shared<Slot>();
    std::thread([slot, work = std::move(work)]() mutable {
        std::optional<T> value = work();
        std::lock_guard g(slot->lock);
        slot->value = std::move(value);
        slot->answered = true;
        slot->done.notify_all();
    }).detach();
    std::unique_lock lock(slot->lock);
    if (!slot->done.wait_for(lock, std::chrono::duration<double>(std::max(seconds, 0.0)),
                             [&] { return slot->answered; }))
        return std::nullopt;
    return std::move(slot->value);
}

}  // namespace orlen
