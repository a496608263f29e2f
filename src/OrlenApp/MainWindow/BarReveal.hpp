#pragma once
// The floating bar's reveal and its pending hide: each reveal shows the bar
// and re-arms one hide 3 s later; the pointer resting on the bar's row holds it
// (no hide pending) until the pointer leaves, which reveals it again.
#include <functional>
#include <memory>

#include <sigc++/sigc++.h>

#include "Platform/Timeline.hpp"

namespace orlen {

class BarReveal {
public:
    static constexpr double hideAfter = 3.0;

    explicit BarReveal(std::shared_ptr<Timeline> time);
    ~BarReveal();
    BarReveal(const BarReveal&) = delete;
    BarReveal& operator=(const BarReveal&) = delete;

    bool revealed() const { return revealed_; }
    bool hidePending() const { return hide_.active(); }

    // The pointer entered the top hot zone, or left the bar's row.
    void reveal();
    // The pointer entered the bar's row: the pending hide is dropped.
    void holdWhilePointerIn();

    // Emitted when `revealed` changes.
    sigc::signal<void(bool)> changed;

private:
    void set(bool on);

    std::shared_ptr<Timeline> time_;
    ScopedTimer hide_;
    bool revealed_ = false;
};

}  // namespace orlen
