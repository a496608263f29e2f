#pragma once
// An owned reference to a GObject, or to a boxed WebKit type given its own
// GObjectRefTraits; copies share the object.
#include <utility>

#include <webkit/webkit.h>

namespace orlen {

// How a reference-counted WebKit/GLib type is held: GObjects by default,
// boxed types by their own functions.
template <class T>
struct GObjectRefTraits {
    static void ref(T* p) { g_object_ref(p); }
    static void unref(T* p) { g_object_unref(p); }
};
template <>
struct GObjectRefTraits<WebKitUserContentFilter> {
    static void ref(WebKitUserContentFilter* p) { webkit_user_content_filter_ref(p); }
    static void unref(WebKitUserContentFilter* p) { webkit_user_content_filter_unref(p); }
};

// An owned reference to a GObject (or a boxed type with GObjectRefTraits).
template <class T>
class GObjectRef {
public:
    GObjectRef() = default;
    // Takes over a reference the caller owns.
    static GObjectRef adopt(T* p) {
        GObjectRef r;
        r.p_ = p;
        return r;
    }
    // Adds a reference of its own.
    static GObjectRef retain(T* p) {
        if (p) GObjectRefTraits<T>::ref(p);
        return adopt(p);
    }
    GObjectRef(const GObjectRef& o) : p_(o.p_) {
        if (p_) GObjectRefTraits<T>::ref(p_);
    }
    GObjectRef(GObjectRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    GObjectRef& operator=(GObjectRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~GObjectRef() {
        if (p_) GObjectRefTraits<T>::unref(p_);
    }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

}  // namespace orlen
