#include "ControlNetwork/HandshakePool.hpp"

#include <algorithm>

#include "Platform/ServedFile.hpp"
#include "Platform/ThreadName.hpp"
#include "Platform/UsableCores.hpp"

namespace orlen {

HandshakePool::HandshakePool(std::size_t threads) {
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) threads_.emplace_back([this] { work(); });
}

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
        }
        step();
    }
}

std::size_t HandshakePool::defaultThreads() {
    return static_cast<std::size_t>(std::clamp(UsableCores::count(), 1, 4));
}

}  // namespace orlen
