#include "Platform/OwnedThreads.hpp"

#include <algorithm>
#include <exception>

#include "Platform/Log.hpp"
#include "Platform/ThreadName.hpp"

namespace orlen {

OwnedThreads::OwnedThreads(std::string name) : name_(std::move(name)) {}

OwnedThreads::~OwnedThreads() { stop(); }

void OwnedThreads::start(std::function<void()> job) {
    if (flag_->raised()) return;
    std::erase_if(workers_, [](Worker& w) {
        if (!w.done->load()) return false;
        w.thread.join();  // its job is over: only the return is left
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({done, std::thread([name = name_, done, job = std::move(job)] {
                            ThreadName::set(name);
                            try {
                                job();
                            } catch (const std::exception& e) {
                                Log::line(name + ": a job ended with an error: " + e.what());
                            } catch (...) {
                                Log::line(name + ": a job ended with an error");
                            }
                            *done = true;
                        })});
}

void OwnedThreads::stop() {
    flag_->raise();
    for (auto& w : workers_)
        if (w.thread.joinable()) w.thread.join();
    workers_.clear();
}

std::size_t OwnedThreads::running() const {
    return static_cast<std::size_t>(
        std::count_if(workers_.begin(), workers_.end(), [](const Worker& w) { return !w.done->load(); }));
}

}  // namespace orlen
