/*
 * Keeps one shown flag that a reveal sets and a timer clears.
 */
#include "MainWindow/BarReveal.hpp"

namespace orlen {

BarReveal::BarReveal(std::shared_ptr<Timeline> time) : time_(std::move(time)) {}

BarReveal::~BarReveal() = default;

void BarReveal::set(bool on) {
    if (revealed_ == on) return;
    // Stored before emitting, so a handler reading revealed() sees the new value.
    revealed_ = on;
    changed.emit(on);
}

void BarReveal::reveal() {
    set(true);
    hide_ = time_->after(hideAfter, [this] { set(false); });
}

void BarReveal::holdWhilePointerIn() { hide_.cancel(); }

}  // namespace orlen
