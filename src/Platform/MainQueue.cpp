#include "Platform/MainQueue.hpp"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <deque>
#include <glib.h>
#include <vector>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace orlen {

struct MainQueue::Timer::State final : MainQueue::Timer::Source {
    mutable std::mutex lock;
    GSource* source = nullptr;  // owned reference while active
    bool repeating = false;
    bool common = false;        // fires during modal sessions too
    bool held = false;          // fell due during a modal session
    guint intervalMs = 0;
    guint looseSeconds = 0;     // on GLib's second timers when not 0
    std::function<bool()> fn;  // let go once the timer has ended

    std::function<bool()> callable() const {
        std::lock_guard g(lock);
        return fn;
    }
    // A timer that has fired for the last time or been cancelled lets go of
    // its callable and what it holds: the owner of a timer often keeps the
    // timer in the state its callable shares (a reply with its time-out), and
    // that loop would keep both alive for good.
    void release() {
        std::function<bool()> gone;
        {
            std::lock_guard g(lock);
            gone = std::move(fn);
            fn = nullptr;
        }
    }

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
    void cancel() override {
        {
            std::lock_guard g(lock);
            held = false;
        }
        destroy();
        release();
    }
    bool active() const override {
        std::lock_guard g(lock);
        return source != nullptr || held;
    }
};

void MainQueue::Timer::cancel() {
    if (state_) state_->cancel();
}

bool MainQueue::Timer::active() const { return state_ && state_->active(); }

namespace {

// What other threads hand over. Made once and never destroyed: threads left
// running when the program ends (a discovery waiting out its browse, an
// engine's release on a stalled stream) may still post after the static
// objects' destructors have run, and a queue destroyed under them would
// corrupt the heap. What is posted then never runs.
//
// The main loop finds the work through one source that stays attached: a
// thread that posts only marks it ready and wakes the loop, without taking
// the main context's lock, so the loop it wakes does not then wait for that
// lock.
struct Posted {
    std::mutex lock;
    std::deque<std::function<void()>> pending;
    // Jobs ever posted and ever taken (under `lock`): the front of `pending`
    // is job number `taken`.
    std::uint64_t posted = 0;
    std::uint64_t taken = 0;
    std::atomic<bool> drainScheduled = false;  // written under `lock`
};

// The source carries its queue: the loop calls it with the main context's
// lock held, and must not wait there for the queue's making.
struct DrainSource {
    GSource base;
    Posted* queue;
};

Posted& queueOf(GSource* source) { return *reinterpret_cast<DrainSource*>(source)->queue; }

// Asked before the loop waits and again after it wakes.
gboolean drainDue(GSource* source) { return queueOf(source).drainScheduled.load(std::memory_order_acquire); }

gboolean drainReady(GSource* source, gint* timeout) {
    *timeout = -1;
    return drainDue(source);
}

// One turn runs the jobs posted before it began, taken from the queue one at
// a time: a job that runs a nested loop (a modal card waiting for its answer)
// leaves the jobs behind it in the queue, where the nested loop's turns find
// them in posting order. Jobs posted during the turn wait for the next one,
// so a job that posts again does not keep the loop from its other sources.
gboolean drain(GSource* source, GSourceFunc, gpointer) {
    // The source stays due while jobs wait, nested turns included.
    auto& q = queueOf(source);
    std::uint64_t end;
    {
        std::lock_guard g(q.lock);
        end = q.posted;
    }
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard g(q.lock);
            if (q.taken >= end || q.pending.empty()) {
                q.drainScheduled.store(!q.pending.empty(), std::memory_order_release);
                break;
            }
            fn = std::move(q.pending.front());
            q.pending.pop_front();
            ++q.taken;
        }
        fn();
    }
    return G_SOURCE_CONTINUE;
}

GSourceFuncs drainFuncs = {drainReady, drainDue, drain, nullptr, nullptr, nullptr};

Posted& posted() {
    static Posted* const queue = [] {
        auto* q = new Posted;
        GSource* source = g_source_new(&drainFuncs, sizeof(DrainSource));
        reinterpret_cast<DrainSource*>(source)->queue = q;
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        // A posted job that runs a nested loop (a modal session) still
        // sees the jobs posted meanwhile run.
        g_source_set_can_recurse(source, TRUE);
        g_source_attach(source, nullptr);
        g_source_unref(source);  // the context keeps it
        return q;
    }();
    return *queue;
}

struct TimerBox {
    std::shared_ptr<MainQueue::Timer::State> state;
};

// Modal sessions and the standard timers that fell due during them.
int modalSessions = 0;
struct Held {
    gint64 due;
    std::uint64_t order;
    std::shared_ptr<MainQueue::Timer::State> state;
};
std::vector<Held> heldTimers;
std::uint64_t heldOrder = 0;

gboolean fireTimer(gpointer data);
void freeBox(gpointer data);

void attachTimer(const std::shared_ptr<MainQueue::Timer::State>& state) {
    GSource* s = state->looseSeconds ? g_timeout_source_new_seconds(state->looseSeconds)
                                     : g_timeout_source_new(state->intervalMs);
    g_source_set_callback(s, fireTimer, new TimerBox{state}, freeBox);
    {
        std::lock_guard g(state->lock);
        state->source = s;  // the creation reference, dropped when the timer ends
    }
    g_source_attach(s, nullptr);
}

// Fires what was held, in due order, unless a session has begun again.
void releaseHeld() {
    if (modalSessions > 0 || heldTimers.empty()) return;
    std::vector<Held> due;
    due.swap(heldTimers);
    std::stable_sort(due.begin(), due.end(),
                     [](const Held& a, const Held& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    for (size_t i = 0; i < due.size(); ++i) {
        if (modalSessions > 0) {
            // A timer opened a session: the rest wait for its end.
            heldTimers.insert(heldTimers.end(), due.begin() + static_cast<long>(i), due.end());
            return;
        }
        auto state = due[i].state;
        {
            std::lock_guard g(state->lock);
            if (!state->held) continue;  // cancelled meanwhile
            state->held = false;
        }
        auto fn = state->callable();
        const bool again = (fn ? fn() : false) && state->repeating;
        if (again) attachTimer(state);
        else state->release();
    }
}

gboolean fireTimer(gpointer data) {
    auto* box = static_cast<TimerBox*>(data);
    auto state = box->state;
    if (!state->common && modalSessions > 0) {
        // Held until the outermost session ends; the source goes.
        std::lock_guard g(state->lock);
        if (state->source) {
            g_source_unref(state->source);
            state->source = nullptr;
        }
        state->held = true;
        heldTimers.push_back({g_get_monotonic_time(), heldOrder++, state});
        return G_SOURCE_REMOVE;
    }
    // Keep the callable alive while it runs: it may cancel its own timer.
    auto fn = state->callable();
    bool again = fn ? fn() : false;
    if (!state->repeating) again = false;
    if (!again) {
        {
            std::lock_guard g(state->lock);
            if (state->source) {
                g_source_unref(state->source);
                state->source = nullptr;
            }
        }
        state->release();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void freeBox(gpointer data) { delete static_cast<TimerBox*>(data); }

}  // namespace

void MainQueue::post(std::function<void()> fn) {
    bool schedule = false;
    {
        auto& q = posted();
        std::lock_guard g(q.lock);
        q.pending.push_back(std::move(fn));
        ++q.posted;
        if (!q.drainScheduled.load(std::memory_order_relaxed)) {
            q.drainScheduled.store(true, std::memory_order_release);
            schedule = true;
        }
    }
    if (schedule) g_main_context_wakeup(nullptr);
}

MainQueue::Timer MainQueue::start(double seconds, bool repeating, bool common, std::function<bool()> fn,
                                  bool loose) {
    Timer t;
    auto state = std::make_shared<Timer::State>();
    state->repeating = repeating;
    state->common = common;
    state->fn = std::move(fn);
    state->intervalMs = seconds <= 0 ? (repeating ? 1 : 0) : static_cast<guint>(seconds * 1000.0 + 0.5);
    if (loose && seconds >= 1 && seconds <= 86400.0 * 365 && std::floor(seconds) == seconds)
        state->looseSeconds = static_cast<guint>(seconds);
    attachTimer(state);
    t.state_ = state;
    return t;
}

MainQueue::Timer MainQueue::after(double seconds, std::function<void()> fn) {
    return start(seconds, false, false, [fn = std::move(fn)] {
        fn();
        return false;
    });
}

MainQueue::Timer MainQueue::every(double seconds, std::function<bool()> fn) {
    return start(seconds, true, false, std::move(fn));
}

MainQueue::Timer MainQueue::afterCommon(double seconds, std::function<void()> fn) {
    return start(seconds, false, true, [fn = std::move(fn)] {
        fn();
        return false;
    });
}

MainQueue::Timer MainQueue::everyCommon(double seconds, std::function<bool()> fn) {
    return start(seconds, true, true, std::move(fn));
}

MainQueue::Timer MainQueue::afterAbout(double seconds, std::function<void()> fn) {
    return start(seconds, false, false, [fn = std::move(fn)] {
        fn();
        return false;
    }, true);
}

MainQueue::Timer MainQueue::everyAbout(double seconds, std::function<bool()> fn) {
    return start(seconds, true, false, std::move(fn), true);
}

void MainQueue::beginModalSession() { ++modalSessions; }

void MainQueue::endModalSession() {
    if (modalSessions > 0) --modalSessions;
    // After the session's own teardown, back in the loop that ran it.
    if (modalSessions == 0 && !heldTimers.empty()) post(releaseHeld);
}

int MainQueue::modalDepth() { return modalSessions; }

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
