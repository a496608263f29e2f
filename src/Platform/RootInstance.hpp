#pragma once
// The one object of a kind that the composition root made for this process
// (the channel state, the shortcut store, the view pool...). The root binds it
// for as long as it lives; `shared()` accessors answer it. Using one before it
// is bound is a fault of the program: it says which object and stops, rather
// than making a second copy with its own state. Tests bind their own objects
// the same way. Main thread only.
#include <string>

namespace orlen {

namespace detail {
[[noreturn]] void rootInstanceMissing(const char* name);
}

template <class T>
class RootInstance {
public:
    // Binds `object` until the binding ends; the one bound before comes back then.
    class Binding {
    public:
        explicit Binding(T& object) : previous_(slot()) { slot() = &object; }
        ~Binding() { slot() = previous_; }
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

    private:
        T* previous_;
    };

    static T& get(const char* name) {
        if (T* object = slot()) return *object;
        detail::rootInstanceMissing(name);
    }
    static T* find() { return slot(); }

private:
    static T*& slot() {
        static T* object = nullptr;
        return object;
    }
};

}  // namespace orlen
