/*
 * Keeps the value behind one owning pointer, where null is the absent state, so asking for
 * presence is a null test. Copies allocate a new block, while moves only pass the pointer on.
 * Equality compares the values, never the addresses.
 */
#pragma once
// An optional value held in a heap block of its own: one pointer wide where it
// is absent, for the rarely present parts of a record that is kept by the
// million. Copies copy the value; it reads like std::optional.
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace orlen {

template <typename T>
class BoxedOptional {
    // Keeps the forwarding constructor away from arguments that have overloads of their own.
    // Otherwise it could win over the copy constructor for a non-const BoxedOptional.
    template <typename U>
    static constexpr bool kValueLike = !std::is_same_v<std::remove_cvref_t<U>, BoxedOptional> &&
                                       !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
                                       !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>;

public:
    BoxedOptional() = default;
    BoxedOptional(std::nullopt_t) {}
    template <typename U>
        requires(kValueLike<U> && std::is_constructible_v<T, U &&>)
    BoxedOptional(U&& value) : box_(std::make_unique<T>(std::forward<U>(value))) {}
    BoxedOptional(const std::optional<T>& value) {
        if (value) box_ = std::make_unique<T>(*value);
    }
    BoxedOptional(std::optional<T>&& value) {
        if (value) box_ = std::make_unique<T>(std::move(*value));
    }
    BoxedOptional(const BoxedOptional& other) : box_(other.box_ ? std::make_unique<T>(*other.box_) : nullptr) {}
    // The source is absent afterwards, unlike a moved-from std::optional, which still holds a
    // value.
    BoxedOptional(BoxedOptional&&) noexcept = default;
    BoxedOptional& operator=(const BoxedOptional& other) {
        // The new block is complete before the old one is freed, so a copy that throws leaves the
        // old value in place.
        if (this != &other) box_ = other.box_ ? std::make_unique<T>(*other.box_) : nullptr;
        return *this;
    }
    BoxedOptional& operator=(BoxedOptional&&) noexcept = default;
    ~BoxedOptional() = default;

    bool has_value() const { return box_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    // The dereferencing operators need a present value and do not check for it; value() throws
    // instead.
    const T& operator*() const { return *box_; }
    T& operator*() { return *box_; }
    const T* operator->() const { return box_.get(); }
    T* operator->() { return box_.get(); }
    // The value, or null when absent.
    const T* get() const { return box_.get(); }
    const T& value() const {
        if (!box_) throw std::bad_optional_access();
        return *box_;
    }
    template <typename U>
    T value_or(U&& fallback) const {
        return box_ ? *box_ : static_cast<T>(std::forward<U>(fallback));
    }
    template <typename... A>
    T& emplace(A&&... args) {
        // The new value is built before the old one goes, so the arguments may refer to the old
        // value. References to the old value dangle afterwards.
        box_ = std::make_unique<T>(std::forward<A>(args)...);
        return *box_;
    }
    void reset() { box_.reset(); }
    std::optional<T> optional() const { return box_ ? std::optional<T>(*box_) : std::nullopt; }

    friend bool operator==(const BoxedOptional& a, const BoxedOptional& b) {
        if (a.has_value() != b.has_value()) return false;
        // Two absent values are equal; the values are compared only when both are present.
        return !a.has_value() || *a == *b;
    }
    friend bool operator==(const BoxedOptional& a, std::nullopt_t) { return !a.has_value(); }
    template <typename U>
        requires kValueLike<U>
    friend bool operator==(const BoxedOptional& a, const U& b) {
        // An absent value equals no plain value, not even a default one.
        return a.has_value() && *a == b;
    }

private:
    std::unique_ptr<T> box_;
};

}  // namespace orlen
