#pragma once
// A few threads that take the control server's TLS handshake steps off its
// server thread, so a flood of handshakes spends the cores and not the
// thread that accepts, ranks and answers. Steps of connections from
// addresses with signed requests are taken first.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orlen {

class HandshakePool {
public:
    enum class Lane { signedFirst, rest };

    // Up to `threads` of them (at least one), named "control.tls", made as
    // steps wait for one: a pool no connection uses holds no thread.
    explicit HandshakePool(std::size_t threads);
    // Waits for the steps already running; steps still queued are dropped.
    ~HandshakePool();
    HandshakePool(const HandshakePool&) = delete;
    HandshakePool& operator=(const HandshakePool&) = delete;

    void run(Lane lane, std::function<void()> step);
    std::size_t threads() const {
        std::lock_guard held(lock_);
        return threads_.size();
    }

    // The pool's size for this process: one thread per core it may run on,
    // from 1 to 4 (the server thread's own work is light beside a handshake),
    // and none with a single core, where a pool thread would only take turns
    // with the server thread at the cost of two hand-overs a connection.
    static std::size_t defaultThreads();

private:
    void work();

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> first_, rest_;
    bool stopping_ = false;
    const std::size_t most_;
    std::size_t idle_ = 0;  // threads waiting for a step, or made for one
    std::vector<std::thread> threads_;
};

}  // namespace orlen
