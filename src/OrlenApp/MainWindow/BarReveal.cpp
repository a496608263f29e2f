#include "MainWindow/BarReveal.hpp"

#include "Platform/MainQueue.hpp"

namespace orlen {

BarReveal::Schedule BarReveal::mainQueue() {
    return [](double seconds, std::function<void()> fn) -> std::function<void()> {
        auto timer = MainQueue::after(seconds, std::move(fn));
        return [timer]() mutable { timer.cancel(); };
    };
}

BarReveal::BarReveal(Schedule schedule) : schedule_(std::move(schedule)) {}

BarReveal::~BarReveal() { cancel(); }

void BarReveal::cancel() {
    if (auto c = std::exchange(cancelHide_, nullptr)) c();
}

void BarReveal::set(bool on) {
    if (revealed_ == on) return;
    revealed_ = on;
    changed.emit(on);
}

void BarReveal::reveal() {
    set(true);
    cancel();
    cancelHide_ = schedule_(hideAfter, [this] {
        cancelHide_ = nullptr;
        set(false);
    });
}

void BarReveal::holdWhilePointerIn() { cancel(); }

}  // namespace orlen
