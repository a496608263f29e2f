/*
 * Runs jobs one after another on a single worker thread. Ready jobs wait in a deque and timed ones
 * in a map sorted by due time, from which the worker moves them over once due. Queue and worker
 * share both, and the stop flag, under one lock.
 */
#include "Platform/SerialQueue.hpp"

#include <future>

#include "Platform/ThreadName.hpp"

namespace orlen {

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)), shared_(std::make_shared<Shared>()) {}

SerialQueue::~SerialQueue() {
    bool started = false;
    {
        std::lock_guard g(shared_->lock);
        shared_->stopping = true;
        shared_->delayed.clear();
        started = worker_.joinable();
    }
    shared_->wake.notify_all();
    if (started) {
        // A thread cannot join itself, so a job that destroys its queue detaches the worker, which
        // goes on with its own copies of the name and the shared state.
        if (onQueue()) worker_.detach();
        else worker_.join();
    }
}

void SerialQueue::startLocked() {
    if (worker_.joinable()) return;
    worker_ = std::thread([name = name_, shared = shared_] { run(name, shared); });
    // No job can run before this store, since the caller still holds the lock the worker needs to
    // fetch one; onQueue() is therefore right from the first job on.
    workerID_.store(worker_.get_id());
}

void SerialQueue::post(std::function<void()> job) {
    {
        std::lock_guard g(shared_->lock);
        startLocked();
        shared_->jobs.push_back(std::move(job));
    }
    shared_->wake.notify_one();
}

void SerialQueue::postAfter(double seconds, std::function<void()> job) {
    const Due due = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(seconds > 0 ? seconds : 0));
    {
        std::lock_guard g(shared_->lock);
        if (shared_->stopping) return;
        startLocked();
        shared_->delayed.emplace(due, std::move(job));
    }
    // Needed even for a job not due yet: the worker may be asleep until a later deadline, say 10
    // seconds off when this job is due in 2.
    shared_->wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& job) {
    // Queued from the worker itself, the job would wait behind the one now running, which waits
    // for it, and neither would end.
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

void SerialQueue::run(const std::string& name, const std::shared_ptr<Shared>& shared) {
    ThreadName::set(name);
    Shared& s = *shared;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock g(s.lock);
            for (;;) {
                // Delayed jobs that came due join the queue in due order.
                const auto now = std::chrono::steady_clock::now();
                while (!s.delayed.empty() && s.delayed.begin()->first <= now) {
                    s.jobs.push_back(std::move(s.delayed.begin()->second));
                    s.delayed.erase(s.delayed.begin());
                }
                if (!s.jobs.empty() || s.stopping) break;
                if (s.delayed.empty()) {
                    s.wake.wait(g);
                } else {
                    // The wait reads its deadline again once it wakes, and
                    // the queue's end may have dropped the job meanwhile: it
                    // waits on a copy, never on the job's own entry.
                    const Due next = s.delayed.begin()->first;
                    s.wake.wait_until(g, next);
                }
            }
            if (s.jobs.empty()) return;  // stopping and drained
            job = std::move(s.jobs.front());
            s.jobs.pop_front();
        }
        // Runs with the lock released, so that a job can post to its own queue.
        job();
    }
}

}  // namespace orlen
