#pragma once
// Ad and tracker blocking in channel pages: the two rule lists shipped with the
// program ("ads" and "trackers", WebKit's content-blocker JSON) compiled into
// WebKit content filters once per change of their files, reused across
// launches from the filter store, and attached to a page's content manager.
// Main thread only.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <webkit/webkit.h>

namespace orlen {

// How a reference-counted WebKit/GLib type is held: GObjects by default,
// boxed types by their own functions.
template <class T>
struct GRefTraits {
    static void ref(T* p) { g_object_ref(p); }
    static void unref(T* p) { g_object_unref(p); }
};
template <>
struct GRefTraits<WebKitUserContentFilter> {
    static void ref(WebKitUserContentFilter* p) { webkit_user_content_filter_ref(p); }
    static void unref(WebKitUserContentFilter* p) { webkit_user_content_filter_unref(p); }
};

// An owned reference to a GObject (or a boxed type with GRefTraits).
template <class T>
class GRef {
public:
    GRef() = default;
    // Takes over a reference the caller owns.
    static GRef adopt(T* p) {
        GRef r;
        r.p_ = p;
        return r;
    }
    // Adds a reference of its own.
    static GRef retain(T* p) {
        if (p) GRefTraits<T>::ref(p);
        return adopt(p);
    }
    GRef(const GRef& o) : p_(o.p_) {
        if (p_) GRefTraits<T>::ref(p_);
    }
    GRef(GRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    GRef& operator=(GRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~GRef() {
        if (p_) GRefTraits<T>::unref(p_);
    }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

class ChannelBlocker {
public:
    using Filter = GRef<WebKitUserContentFilter>;

    // Rule files "<rulesFolder>/ads.json" and "trackers.json"; compiled
    // filters kept in `storeFolder`.
    ChannelBlocker(std::filesystem::path rulesFolder, std::filesystem::path storeFolder);
    ~ChannelBlocker();
    ChannelBlocker(const ChannelBlocker&) = delete;
    ChannelBlocker& operator=(const ChannelBlocker&) = delete;

    // The program's blocker: the shipped lists, filters in the user's cache folder.
    static ChannelBlocker& shared();

    // Removes every filter from the page's content manager and, when `on`, adds
    // the blocker's filters: at once when they are ready, else when the compile
    // run (started here when none is under way) finishes.
    void apply(WebKitUserContentManager* manager, bool on);

    // "not loaded", then "<n> lists ready" or "failed" after each finished run.
    const std::string& status() const { return status_; }
    bool loading() const { return loading_; }
    const std::vector<Filter>& lists() const { return lists_; }
    // Compile runs started so far.
    int runs() const { return runs_; }

    // "orlen-<name>-" and the first 16 hex digits of the SHA-256 of the bytes.
    static std::string identifier(const std::string& name, std::string_view bytes);
    // The list names, in compile order.
    static const std::vector<std::string>& names();

private:
    struct Context;
    void compileAll();
    void compile(const std::string& name, std::function<void(Filter)> done);
    void removeStale(const std::string& name, const std::string& keep);

    std::filesystem::path rulesFolder_;
    GRef<WebKitUserContentFilterStore> store_;
    std::vector<Filter> lists_;
    std::string status_ = "not loaded";
    bool loading_ = false;
    int runs_ = 0;
    std::vector<std::function<void(const std::vector<Filter>&)>> waiters_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orlen
