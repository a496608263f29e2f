#pragma once
// A published field that only its owner writes: everyone reads it and hears
// its announcements, and `Owner` alone sets it.
#include <utility>

#include "Platform/Published.hpp"

namespace orlen {

template <class T, class Owner>
class PublishedBy {
    Published<T> field_;  // first: willSet refers into it

public:
    explicit PublishedBy(Observable* owner, T initial = T{}) : field_(owner, std::move(initial)) {}
    PublishedBy(const PublishedBy&) = delete;
    PublishedBy& operator=(const PublishedBy&) = delete;

    const T& get() const { return field_.get(); }
    operator const T&() const { return field_.get(); }
    const T* operator->() const { return &field_.get(); }

    // Announces each new value before it is stored.
    sigc::signal<void(const T&)>& willSet = field_.willSet;

private:
    friend Owner;
    void set(T v) { field_.set(std::move(v)); }
    PublishedBy& operator=(T v) {
        field_.set(std::move(v));
        return *this;
    }
};

}  // namespace orlen
