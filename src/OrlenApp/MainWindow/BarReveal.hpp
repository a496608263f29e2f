#pragma once
// The floating bar's reveal and its pending hide: each reveal shows the bar
// and re-arms one hide 3 s later; the pointer resting on the bar's row holds it
// (no hide pending) until the pointer leaves, which reveals it again.
#include <functional>

#include <sigc++/sigc++.h>

namespace orlen {

class BarReveal {
public:
    static constexpr double hideAfter = 3.0;

    // Runs a function once after a delay; answers a canceller.
    using Schedule = std::function<std::function<void()>(double seconds, std::function<void()> fn)>;
    // On the main loop.
    static Schedule mainQueue();

    explicit BarReveal(Schedule schedule = mainQueue());
    ~BarReveal();
    BarReveal(const BarReveal&) = delete;
    BarReveal& operator=(const BarReveal&) = delete;

    bool revealed() const { return revealed_; }
    bool hidePending() const { return bool(cancelHide_); }

    // The pointer entered the top hot zone, or left the bar's row.
    void reveal();
    // The pointer entered the bar's row: the pending hide is dropped.
    void holdWhilePointerIn();

    // Emitted when `revealed` changes.
    sigc::signal<void(bool)> changed;

private:
    void set(bool on);
    void cancel();

    Schedule schedule_;
    std::function<void()> cancelHide_;
    bool revealed_ = false;
};

}  // namespace orlen
