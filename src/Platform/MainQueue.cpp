#include "Platform/MainQueue.hpp"

#include <deque>
#include <glib.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace orlen {

struct MainQueue::Timer::State final : MainQueue::Timer::Source {
    mutable std::mutex lock;
    GSource* source = nullptr;  // owned reference while active
    bool repeating = false;
    std::function<bool()> fn;

    void destroy() {
        GSource* s = nullptr;
        {
            std::lock_guard g(lock);
            s = source;
            source = nullptr;
        }
        if (s) {
            g_source_destroy(s);
            g_source_unref(s);
        }
    }
    void cancel() override { destroy(); }
    bool active() const override {
        std::lock_guard g(lock);
        return source != nullptr;
    }
};

void MainQueue::Timer::cancel() {
    if (state_) state_->cancel();
}

bool MainQueue::Timer::active() const { return state_ && state_->active(); }

namespace {

std::mutex postLock;
std::deque<std::function<void()>> pending;
bool drainScheduled = false;

gboolean drain(gpointer) {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard g(postLock);
        batch.swap(pending);
        drainScheduled = false;
    }
    for (auto& fn : batch) fn();
    return G_SOURCE_REMOVE;
}

struct TimerBox {
    std::shared_ptr<MainQueue::Timer::State> state;
};

gboolean fireTimer(gpointer data) {
    auto* box = static_cast<TimerBox*>(data);
    auto state = box->state;
    // Keep the callable alive while it runs: it may cancel its own timer.
    auto fn = state->fn;
    bool again = fn ? fn() : false;
    if (!state->repeating) again = false;
    if (!again) {
        std::lock_guard g(state->lock);
        if (state->source) {
            g_source_unref(state->source);
            state->source = nullptr;
        }
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void freeBox(gpointer data) { delete static_cast<TimerBox*>(data); }

}  // namespace

void MainQueue::post(std::function<void()> fn) {
    bool schedule = false;
    {
        std::lock_guard g(postLock);
        pending.push_back(std::move(fn));
        if (!drainScheduled) {
            drainScheduled = true;
            schedule = true;
        }
    }
    if (schedule) {
        GSource* s = g_idle_source_new();
        g_source_set_priority(s, G_PRIORITY_DEFAULT);
        g_source_set_callback(s, drain, nullptr, nullptr);
        g_source_attach(s, nullptr);
        g_source_unref(s);
    }
}

MainQueue::Timer MainQueue::start(double seconds, bool repeating, std::function<bool()> fn) {
    Timer t;
    auto state = std::make_shared<Timer::State>();
    state->repeating = repeating;
    state->fn = std::move(fn);
    guint ms = seconds <= 0 ? (repeating ? 1 : 0) : static_cast<guint>(seconds * 1000.0 + 0.5);
    GSource* s = g_timeout_source_new(ms);
    g_source_set_callback(s, fireTimer, new TimerBox{state}, freeBox);
    state->source = s;  // the creation reference, dropped when the timer ends
    g_source_attach(s, nullptr);
    t.state_ = state;
    return t;
}

MainQueue::Timer MainQueue::after(double seconds, std::function<void()> fn) {
    return start(seconds, false, [fn = std::move(fn)] {
        fn();
        return false;
    });
}

MainQueue::Timer MainQueue::every(double seconds, std::function<bool()> fn) {
    return start(seconds, true, std::move(fn));
}

bool MainQueue::isMainThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

bool MainQueue::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeoutSeconds * 1e6);
    while (!done()) {
        if (g_get_monotonic_time() >= deadline) return done();
        // Wake at least every 10 ms so the deadline is honoured.
        GSource* tick = g_timeout_source_new(10);
        g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(tick, nullptr);
        g_main_context_iteration(nullptr, TRUE);
        g_source_destroy(tick);
        g_source_unref(tick);
    }
    return true;
}

void MainQueue::runFor(double seconds) {
    gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    runUntil([deadline] { return g_get_monotonic_time() >= deadline; }, seconds + 1);
}

}  // namespace orlen
