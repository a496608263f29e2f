/*
 * Collects answers from other threads under a lock and runs them on the thread of io_, where
 * write() takes the whole batch at once.
 */
#include "ControlNetwork/ControlAnswerLane.hpp"

#include <boost/asio/post.hpp>

namespace orlen {

void ControlAnswerLane::hand(std::function<void()> answer) {
    if (io_.get_executor().running_in_this_thread()) return answer();
    bool first = false;
    {
        std::lock_guard held(lock_);
        // Only the answer that finds the list empty posts a job.
        first = waiting_.empty();
        waiting_.push_back(std::move(answer));
        any_.store(true, std::memory_order_release);
    }
    // One job for the answers that wait, should no handshake step come first.
    if (first) boost::asio::post(io_, [this] { write(); });
}

void ControlAnswerLane::write() {
    if (!any_.load(std::memory_order_acquire)) return;
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard held(lock_);
        ready.swap(waiting_);
        any_.store(false, std::memory_order_relaxed);
    }
    // Runs unlocked, so a slow answer does not block hand() elsewhere.
    for (const auto& answer : ready) answer();
}

}  // namespace orlen
