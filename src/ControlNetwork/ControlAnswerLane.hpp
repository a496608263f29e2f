#pragma once
// The answers the main loop gives the connections of one control-server
// thread, on their way to that thread. Each is written before the thread
// takes its next handshake step (the step calls write() first), not after
// every step already queued there: an answer is a few microseconds of work
// that ends its connection, a handshake step hundreds, so the connection
// nearest its end goes first. When no step comes, the one job hand() queues
// on the thread writes it.
#include <utility>  // before Boost.Asio (Boost 1.74 with g++ 12 in C++23)

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include <boost/asio/io_context.hpp>

namespace orlen {

class ControlAnswerLane {
public:
    // `io` runs on the lane's thread and outlives the lane's jobs on it.
    explicit ControlAnswerLane(boost::asio::io_context& io) : io_(io) {}
    ControlAnswerLane(const ControlAnswerLane&) = delete;
    ControlAnswerLane& operator=(const ControlAnswerLane&) = delete;

    // Any thread. On the lane's thread the answer is written at once.
    void hand(std::function<void()> answer);
    // On the lane's thread: writes the answers waiting, each once.
    void write();

private:
    boost::asio::io_context& io_;
    std::mutex lock_;
    std::vector<std::function<void()>> waiting_;
    std::atomic<bool> any_{false};
};

}  // namespace orlen
