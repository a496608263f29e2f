#pragma once
// Follows every toplevel window of the toolkit (gtk_window_get_toplevels) and
// tells when the application becomes active or resigns and which window takes
// the focus, as notices on the center it is given, from the main loop:
// didBecomeKey (user info keyInfo(...)) at once for every window that gets
// the focus; will/did become active and will/did resign active when "some
// window of ours has the focus" changes, decided 0.1 s after a focus change
// (focus moving between two of our windows is no change).
// Works in any process that has the toolkit, tool runs included; the toolkit
// is never loaded for it.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

typedef struct _GObject GObject;

namespace orlen {

class NotificationCenter;

class WindowTracker {
public:
    static constexpr const char* willBecomeActive = "NSApplicationWillBecomeActiveNotification";
    static constexpr const char* didBecomeActive = "NSApplicationDidBecomeActiveNotification";
    static constexpr const char* willResignActive = "NSApplicationWillResignActiveNotification";
    static constexpr const char* didResignActive = "NSApplicationDidResignActiveNotification";
    static constexpr const char* didBecomeKey = "NSWindowDidBecomeKeyNotification";

    // Posts on `center`, which must outlive it.
    explicit WindowTracker(NotificationCenter& center);
    // Stops following: no notice is posted after it.
    ~WindowTracker();
    WindowTracker(const WindowTracker&) = delete;
    WindowTracker& operator=(const WindowTracker&) = delete;

    // Follows the toplevels from now on; while the toolkit is not yet in the
    // process (or not initialised) it looks again on the main loop every
    // 50 ms. Starting twice changes nothing. Main thread.
    void start();
    bool following() const { return following_; }
    // Whether one of our windows has the focus now.
    bool isActive() const;
    // The application's state as last announced.
    bool applicationActive() const { return appActive_; }

    // Flags a window that must never take the focus (the off-screen render
    // hosts): it becoming the focused window is reported as such.
    static void markNeverTakesFocus(GObject* window);
    static bool neverTakesFocus(GObject* window);

    // The user info of a didBecomeKey notice: {"window": <identity>,
    // "neverTakesFocus": <flag>}.
    static nlohmann::json keyInfo(std::uintptr_t window, bool neverTakesFocus);

private:
    bool attach();
    void follow(GObject* window);
    static void onItemsChanged(void* model, unsigned position, unsigned removed, unsigned added, void* self);
    static void onActiveChanged(GObject* window, void* pspec, void* self);
    void queueDecision();
    void decide();

    NotificationCenter& center_;
    // Marks the windows this tracker follows (each tracker follows them on its own).
    std::string followedKey_;
    bool following_ = false;
    bool appActive_ = false;
    unsigned waiting_ = 0;   // the source looking for the toolkit, while it looks
    unsigned decision_ = 0;  // the queued decision's source, while queued
};

}  // namespace orlen
