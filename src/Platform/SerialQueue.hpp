#pragma once
// A named worker thread that runs jobs one at a time in posting order, and
// delayed jobs when they come due (on the monotonic clock). The destructor
// runs every job already posted, drops delayed jobs that are not due yet,
// then joins. A job may destroy its own queue: the worker then finishes the
// jobs already posted on its own and ends. The thread starts with the first
// job: a queue nothing is posted to costs no thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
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
    // Runs `job` on the queue `seconds` after now (monotonic), after the jobs
    // already due at that moment; jobs due at the same moment run in posting
    // order.
    void postAfter(double seconds, std::function<void()> job);
    // Runs `job` on the queue and waits for it; runs inline when called from
    // the queue's own thread.
    void sync(const std::function<void()>& job);
    bool onQueue() const { return std::this_thread::get_id() == workerID_.load(); }
    const std::string& name() const { return name_; }

private:
    using Due = std::chrono::steady_clock::time_point;
    // What the worker shares with the queue; the worker keeps it alive when
    // a job destroyed the queue.
    struct Shared {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        std::multimap<Due, std::function<void()>> delayed;
        bool stopping = false;
    };
    static void run(const std::string& name, const std::shared_ptr<Shared>& shared);
    // Starts the worker unless it runs; called with the shared lock held.
    void startLocked();

    std::string name_;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;  // started by the first job, under the shared lock
    std::atomic<std::thread::id> workerID_{};
};

}  // namespace orlen
