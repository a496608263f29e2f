#pragma once
// Coroutines on the GLib main loop. A `MainTask<T>` is a lazily started
// coroutine that answers a T; it is started by awaiting it from another task or
// by `start(done)`, after which it owns itself and hands its answer to `done`,
// or by `startHeld()`, after which the MainTask object still owns it.
// Every wait resumes the coroutine on the main loop:
//
//     MainTask<std::string> press() {
//         co_await MainTask<>::sleep(0.06);
//         auto waiting = awaitCallback<std::optional<std::string>>(
//             1.0, [](auto resume) { ask the page, then resume(text); },
//             std::nullopt, [] { log the time-out; });
//         std::optional<std::string> answer = co_await waiting;
//         co_return answer ? *answer : "none";
//     }
//
// Build a waiter in a variable of its own before awaiting it: g++ 12 may
// destroy temporaries made inside an awaited expression twice.
//
// Resumption happens on the main thread: a resume called from another thread
// is posted to the main loop first.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "Platform/MainQueue.hpp"

namespace orlen {

// Resumes a waiting caller at most once, whichever of several answers (a
// callback and its time-out, say) comes first. Any thread.
class ResumeOnce {
public:
    // True for the first caller only.
    bool claim() {
        std::lock_guard lock(mutex_);
        if (done_) return false;
        done_ = true;
        return true;
    }
    bool done() const {
        std::lock_guard lock(mutex_);
        return done_;
    }

private:
    mutable std::mutex mutex_;
    bool done_ = false;
};

namespace detail {
// Resumes `h` on the main loop: at once on the main thread, else posted.
void resumeOnMain(std::coroutine_handle<> h);
}  // namespace detail

struct Unit {};

template <class T = Unit>
class MainTask {
public:
    struct promise_type {
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> continuation;
        std::function<void(T)> done;  // set when started on its own
        bool detached = false;

        MainTask get_return_object() { return MainTask(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Final {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                promise_type& p = h.promise();
                if (p.continuation) return p.continuation;
                if (p.detached) {
                    auto done = std::move(p.done);
                    std::optional<T> value = std::move(p.value);
                    h.destroy();
                    if (done && value) done(std::move(*value));
                }
                return std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        template <class V>
        void return_value(V&& v) {
            value.emplace(std::forward<V>(v));
        }
        // A task that throws answers nothing; a detached one drops the error.
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    MainTask(MainTask&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    MainTask& operator=(MainTask&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    MainTask(const MainTask&) = delete;
    MainTask& operator=(const MainTask&) = delete;
    ~MainTask() {
        if (handle_) handle_.destroy();
    }

    // Awaiting runs the task and answers its value (rethrowing its error).
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
        handle_.promise().continuation = caller;
        return handle_;
    }
    T await_resume() {
        promise_type& p = handle_.promise();
        if (p.error) std::rethrow_exception(p.error);
        return std::move(*p.value);
    }

    // Runs the task on its own; `done` gets its answer (not called when the
    // task threw). The task frees itself when it ends.
    void start(std::function<void(T)> done = {}) && {
        Handle h = std::exchange(handle_, {});
        h.promise().done = std::move(done);
        h.promise().detached = true;
        h.resume();
    }

    // Runs the task while this object keeps it, for a task that must not
    // outlive its owner: destroying the object (or moving another task into
    // it) ends the task at the wait it stands in and frees its frame, with
    // every task it awaits. The owner first cancels whatever would resume
    // that wait. Once the task has ended it stays, finished, until then.
    void startHeld() & { handle_.resume(); }
    // True once a task started by startHeld has run to its end.
    bool finished() const { return handle_ && handle_.done(); }

    // Waits `seconds` on the main loop's timer.
    struct Sleep {
        double seconds;
        bool await_ready() const noexcept { return seconds <= 0 && MainQueue::isMainThread(); }
        void await_suspend(std::coroutine_handle<> h) const {
            MainQueue::after(seconds, [h] { h.resume(); });
        }
        void await_resume() const noexcept {}
    };
    static Sleep sleep(double seconds) { return Sleep{seconds}; }

private:
    explicit MainTask(Handle h) : handle_(h) {}
    Handle handle_;
};

// Awaits an answer delivered through a callback. `begin` gets a resume
// function and starts the work; the first call of resume wins, later ones are
// ignored. With `timeoutSeconds` > 0, a caller not resumed by then gets
// `fallback` and `onTimeout` runs first (the late answer is dropped).
template <class V>
class CallbackAwait {
public:
    using Resume = std::function<void(V)>;
    CallbackAwait(std::function<void(Resume)> begin, double timeoutSeconds, V fallback,
                  std::function<void()> onTimeout)
        : state_(std::make_shared<State>()), begin_(std::move(begin)), timeout_(timeoutSeconds),
          fallback_(std::move(fallback)), onTimeout_(std::move(onTimeout)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
        state_->handle = h;
        std::shared_ptr<State> state = state_;
        if (timeout_ > 0) {
            state->timer = MainQueue::after(timeout_, [state, fallback = fallback_, onTimeout = onTimeout_] {
                if (!state->once.claim()) return;
                if (onTimeout) onTimeout();
                state->value.emplace(fallback);
                state->handle.resume();
            });
        }
        // The coroutine may resume (and drop this awaiter) inside `begin`.
        auto begin = std::move(begin_);
        begin([state](V v) {
            if (!state->once.claim()) return;
            state->timer.cancel();
            state->value.emplace(std::move(v));
            detail::resumeOnMain(state->handle);
        });
    }
    V await_resume() { return std::move(*state_->value); }

private:
    struct State {
        ResumeOnce once;
        std::coroutine_handle<> handle;
        std::optional<V> value;
        MainQueue::Timer timer;
    };
    std::shared_ptr<State> state_;
    std::function<void(Resume)> begin_;
    double timeout_;
    V fallback_;
    std::function<void()> onTimeout_;
};

template <class V>
CallbackAwait<V> awaitCallback(std::function<void(typename CallbackAwait<V>::Resume)> begin) {
    return CallbackAwait<V>(std::move(begin), 0, V{}, {});
}
template <class V>
CallbackAwait<V> awaitCallback(double timeoutSeconds, std::function<void(typename CallbackAwait<V>::Resume)> begin,
                               V fallback, std::function<void()> onTimeout = {}) {
    return CallbackAwait<V>(std::move(begin), timeoutSeconds, std::move(fallback), std::move(onTimeout));
}

}  // namespace orlen
