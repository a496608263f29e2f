#pragma once
// Observable state objects: each published field announces a new value before
// it is stored, and the object announces `changed` once per main-loop turn
// however many fields changed, so views rebuild once.
#include <cstdint>
#include <memory>
#include <utility>

#include <sigc++/sigc++.h>

#include "Platform/MainQueue.hpp"

namespace orlen {

// A trackable: views and models that connect to other objects' signals track
// their slots by themselves (see "Signal connections" in docs/architecture.md).
class Observable : public sigc::trackable {
public:
    Observable() : alive_(std::make_shared<bool>(true)) {}
    virtual ~Observable() { *alive_ = false; }
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    // Emitted on the main loop after one or more changes.
    sigc::signal<void()> changed;

    // How many changes were noted so far: a view made after the last of them
    // already shows them and need not rebuild on the `changed` still to come.
    std::uint64_t changeCount() const { return changes_; }

    // Schedules one `changed` for this turn of the main loop.
    void noteChange() {
        ++changes_;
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
    std::uint64_t changes_ = 0;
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
