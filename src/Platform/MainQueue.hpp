#pragma once
// The one hop onto the GLib main loop. Works before the GTK loop runs (posts wait
// in the default main context until someone iterates it).
#include <functional>
#include <memory>

namespace orlen {

class MainQueue {
public:
    // A handle to a scheduled timer; copies share it. Does not cancel on its own.
    class Timer {
    public:
        // What runs the timer: the main loop's own timers, or a time line of
        // one's own (see Timeline).
        struct Source {
            virtual ~Source() = default;
            virtual void cancel() = 0;
            virtual bool active() const = 0;
        };

        Timer() = default;
        explicit Timer(std::shared_ptr<Source> source) : state_(std::move(source)) {}
        void cancel();
        bool active() const;
        explicit operator bool() const { return active(); }

        struct State;  // the main loop's, defined where its timers run

    private:
        friend class MainQueue;
        std::shared_ptr<Source> state_;
    };

    // Runs `fn` on the main loop, in posting order, also during modal
    // sessions: a job that runs one does not hold back the jobs behind it.
    static void post(std::function<void()> fn);
    // Runs `fn` once after `seconds`. A standard timer that falls due while a
    // modal session runs is held and fires, in due order, once the outermost
    // session has ended.
    static Timer after(double seconds, std::function<void()> fn);
    // Runs `fn` every `seconds` until it answers false or the timer is
    // cancelled; held during modal sessions like `after`.
    static Timer every(double seconds, std::function<bool()> fn);
    // The common forms: they fire during modal sessions too (life limits,
    // quit and probe timers, a modal dialog's own timers).
    static Timer afterCommon(double seconds, std::function<void()> fn);
    static Timer everyCommon(double seconds, std::function<bool()> fn);
    // The loose forms, for periodic work whose moment may move by up to a
    // second: a whole number of seconds (1 or more) runs on GLib's second
    // timers, which the loop fires together, so a program at rest wakes at
    // most once a second for all of them; any other length runs as
    // `after` / `every` do. Held during modal sessions like those.
    static Timer afterAbout(double seconds, std::function<void()> fn);
    static Timer everyAbout(double seconds, std::function<bool()> fn);

    // Modal sessions (a dialog's nested main loop): counted, so standard
    // timers know to wait. Main loop only.
    static void beginModalSession();
    static void endModalSession();
    static int modalDepth();
    // Begins a session for its lifetime.
    class ModalSession {
    public:
        ModalSession() { beginModalSession(); }
        ~ModalSession() { endModalSession(); }
        ModalSession(const ModalSession&) = delete;
        ModalSession& operator=(const ModalSession&) = delete;
    };

    // True on the process's main thread.
    static bool isMainThread();

    // Iterates the default main context until `done()` answers true or
    // `timeoutSeconds` pass; answers done(). For tests and tool runs only.
    static bool runUntil(const std::function<bool()>& done, double timeoutSeconds);
    // Iterates the default main context for `seconds`.
    static void runFor(double seconds);

private:
    static Timer start(double seconds, bool repeating, bool common, std::function<bool()> fn, bool loose = false);
};

// Cancels its timer when it goes out of scope (a timer slot owned by an object).
class ScopedTimer {
public:
    ScopedTimer() = default;
    ScopedTimer(MainQueue::Timer t) : timer_(std::move(t)) {}
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;
    ScopedTimer(ScopedTimer&&) = default;
    ScopedTimer& operator=(ScopedTimer&& other) {
        if (this != &other) {
            timer_.cancel();
            timer_ = std::move(other.timer_);
        }
        return *this;
    }
    ScopedTimer& operator=(MainQueue::Timer t) {
        timer_.cancel();
        timer_ = std::move(t);
        return *this;
    }
    ~ScopedTimer() { timer_.cancel(); }
    void cancel() { timer_.cancel(); }
    bool active() const { return timer_.active(); }

private:
    MainQueue::Timer timer_;
};

}  // namespace orlen
