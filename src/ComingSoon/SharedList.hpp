#pragma once
// A list of values that its copies share until one of them changes: a feed
// holds each day in its day list, its weeks grid and its this-week or later
// list, and each show row in its rows and "next for you", so copying a day or
// a row costs a count instead of a copy of every episode in it. Reading gives
// the list itself (a const std::vector); a change to a list another copy
// still holds first makes this copy its own, so copies stay independent
// values. An item can be shared alone the same way (a day's entries point
// into its episodes).
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace orlen {

template <class T>
class SharedList {
public:
    using Vector = std::vector<T>;
    using value_type = T;
    using size_type = typename Vector::size_type;
    using difference_type = typename Vector::difference_type;
    using reference = T&;
    using const_reference = const T&;
    using iterator = typename Vector::iterator;
    using const_iterator = typename Vector::const_iterator;

    SharedList() = default;
    SharedList(Vector items) { adopt(std::move(items)); }
    SharedList(std::initializer_list<T> items) { adopt(Vector(items)); }
    SharedList& operator=(Vector items) {
        adopt(std::move(items));
        return *this;
    }
    SharedList& operator=(std::initializer_list<T> items) {
        adopt(Vector(items));
        return *this;
    }

    const Vector& list() const { return items_ ? *items_ : none(); }
    operator const Vector&() const { return list(); }

    size_type size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    const_iterator begin() const { return list().begin(); }
    const_iterator end() const { return list().end(); }
    const_iterator cbegin() const { return list().begin(); }
    const_iterator cend() const { return list().end(); }
    const T& operator[](size_type i) const { return list()[i]; }
    const T& front() const { return list().front(); }
    const T& back() const { return list().back(); }
    // Item `i` held by this list's storage: the item stays as it is for as
    // long as the pointer lives, since a change to the list then makes the
    // list its own copy first.
    std::shared_ptr<const T> share(size_type i) const { return {items_, &(*items_)[i]}; }

    // Changing access: the list is made this copy's own first.
    iterator begin() { return own().begin(); }
    iterator end() { return own().end(); }
    T& operator[](size_type i) { return own()[i]; }
    T& front() { return own().front(); }
    T& back() { return own().back(); }
    void push_back(const T& item) { own().push_back(item); }
    void push_back(T&& item) { own().push_back(std::move(item)); }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        return own().emplace_back(std::forward<Args>(args)...);
    }
    void reserve(size_type n) { own().reserve(n); }
    void resize(size_type n) { own().resize(n); }
    void clear() { items_.reset(); }

    friend bool operator==(const SharedList& a, const SharedList& b) {
        return a.items_ == b.items_ || a.list() == b.list();
    }
    friend bool operator==(const SharedList& a, const Vector& b) { return a.list() == b; }

private:
    static const Vector& none() {
        static const Vector empty;
        return empty;
    }
    void adopt(Vector items) {
        if (items.empty()) items_.reset();
        else items_ = std::make_shared<Vector>(std::move(items));
    }
    Vector& own() {
        if (!items_) items_ = std::make_shared<Vector>();
        else if (items_.use_count() > 1) items_ = std::make_shared<Vector>(*items_);
        return *items_;
    }

    std::shared_ptr<Vector> items_;  // none for an empty list
};

}  // namespace orlen
