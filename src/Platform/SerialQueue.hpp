#pragma once
// A named worker thread that runs jobs one at a time in posting order. The
// destructor runs every job already posted, then joins.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orlen {

class SerialQueue {
public:
    explicit SerialQueue(std::string name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> job);
    // Runs `job` on the queue and waits for it; runs inline when called from
    // the queue's own thread.
    void sync(const std::function<void()>& job);
    bool onQueue() const { return std::this_thread::get_id() == worker_.get_id(); }
    const std::string& name() const { return name_; }

private:
    void run();
    std::string name_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace orlen
