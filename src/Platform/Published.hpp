#pragma once
// Observable state objects: each published field announces a new value before
// it is stored, and the object announces `changed` once per main-loop turn
// however many fields changed, so views rebuild once.
#include <memory>
#include <utility>

#include <sigc++/sigc++.h>

#include "Platform/MainQueue.hpp"

namespace orlen {

class Observable {
public:
    Observable() : alive_(std::make_shared<bool>(true)) {}
    virtual ~Observable() { *alive_ = false; }
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    // Emitted on the main loop after one or more changes.
    sigc::signal<void()> changed;

    // Schedules one `changed` for this turn of the main loop.
    void noteChange() {
        if (scheduled_) return;
        scheduled_ = true;
        MainQueue::post([this, alive = alive_] {
            if (!*alive) return;
            scheduled_ = false;
            changed.emit();
        });
    }

private:
    std::shared_ptr<bool> alive_;
    bool scheduled_ = false;
};

template <class T>
class Published {
public:
    explicit Published(Observable* owner = nullptr, T initial = T{}) : owner_(owner), value_(std::move(initial)) {}

    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    const T* operator->() const { return &value_; }

    // Announces the new value, stores it, and schedules the owner's `changed`.
    void set(T v) {
        willSet.emit(v);
        value_ = std::move(v);
        if (owner_) owner_->noteChange();
    }
    Published& operator=(T v) {
        set(std::move(v));
        return *this;
    }

    sigc::signal<void(const T&)> willSet;

private:
    Observable* owner_;
    T value_;
};

}  // namespace orlen
