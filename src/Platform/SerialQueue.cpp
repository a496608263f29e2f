#include "Platform/SerialQueue.hpp"

#include <future>

#include "Platform/ThreadName.hpp"

namespace orlen {

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)) {
    worker_ = std::thread([this] { run(); });
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard g(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        if (onQueue()) worker_.detach();
        else worker_.join();
    }
}

void SerialQueue::post(std::function<void()> job) {
    {
        std::lock_guard g(lock_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& job) {
    if (onQueue()) {
        job();
        return;
    }
    std::promise<void> done;
    auto f = done.get_future();
    post([&] {
        job();
        done.set_value();
    });
    f.wait();
}

void SerialQueue::run() {
    ThreadName::set(name_);
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock g(lock_);
            wake_.wait(g, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping and drained
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace orlen
