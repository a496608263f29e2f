#include "ControlNetwork/HandshakePool.hpp"

#include <algorithm>

#include "Platform/ServedFile.hpp"
#include "Platform/ThreadName.hpp"
#include "Platform/UsableCores.hpp"

namespace orlen {

HandshakePool::HandshakePool(std::size_t threads) : most_(std::max<std::size_t>(threads, 1)) {}

HandshakePool::~HandshakePool() {
    {
        std::lock_guard held(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void HandshakePool::run(Lane lane, std::function<void()> step) {
    {
        std::lock_guard held(lock_);
        (lane == Lane::signedFirst ? first_ : rest_).push_back(std::move(step));
        // A step no free thread will take makes one, up to the pool's size.
        if (!stopping_ && first_.size() + rest_.size() > idle_ && threads_.size() < most_) {
            ++idle_;  // counted free from the start: it takes a step at once
            threads_.emplace_back([this] { work(); });
        }
    }
    wake_.notify_one();
}

void HandshakePool::work() {
    ThreadName::set("control.tls");
    // A handshake step sends on the connection's socket.
    ServedFile::holdBrokenPipes();
    for (;;) {
        std::function<void()> step;
        {
            std::unique_lock held(lock_);
            wake_.wait(held, [&] { return stopping_ || !first_.empty() || !rest_.empty(); });
            if (stopping_) return;
            auto& queue = first_.empty() ? rest_ : first_;
            step = std::move(queue.front());
            queue.pop_front();
            --idle_;
        }
        step();
        std::lock_guard held(lock_);
        ++idle_;
    }
}

std::size_t HandshakePool::defaultThreads() {
    const int cores = UsableCores::count();
    return cores <= 1 ? 0 : static_cast<std::size_t>(std::min(cores, 4));
}

}  // namespace orlen
