/*
 * Turns the toolkit's focus signals into window and application notices. attach() listens to the
 * list of toplevels and passes each window to follow(), which listens for its focus changes. A
 * window gaining focus is announced at once, while the application's state is left to decide(),
 * which runs later and compares the focus at that moment with the last announced state. Signal
 * handlers and timers hold a bare pointer to the tracker, so the destructor has to remove them.
 */
#include "Platform/WindowTracker.hpp"

#include <gio/gio.h>

#include "Platform/LoadedToolkit.hpp"
#include "Platform/NotificationCenter.hpp"

namespace orlen {

namespace {
constexpr const char* kNeverFocus = "orlen-never-takes-focus";
}  // namespace

WindowTracker::WindowTracker(NotificationCenter& center)
    : center_(center),
      followedKey_("orlen-window-tracker-followed-" + std::to_string(reinterpret_cast<std::uintptr_t>(this))) {}

WindowTracker::~WindowTracker() {
    if (waiting_) g_source_remove(waiting_);
    if (decision_) g_source_remove(decision_);
    if (!following_) return;
    auto* toolkit = LoadedToolkit::get();
    if (!toolkit) return;
    GListModel* toplevels = toolkit->toplevels();
    g_signal_handlers_disconnect_by_data(toplevels, this);
    for (guint i = 0, n = g_list_model_get_n_items(toplevels); i < n; ++i) {
        auto* w = static_cast<GObject*>(g_list_model_get_item(toplevels, i));
        g_signal_handlers_disconnect_by_data(w, this);
        // A later tracker could be made at the same address and so have the same key. With the
        // mark left behind it would take the window for followed and never connect to it.
        g_object_set_data(w, followedKey_.c_str(), nullptr);
        // g_list_model_get_item gives a new reference, which has to be released.
        g_object_unref(w);
    }
}

void WindowTracker::markNeverTakesFocus(GObject* window) { g_object_set_data(window, kNeverFocus, GINT_TO_POINTER(1)); }

bool WindowTracker::neverTakesFocus(GObject* window) { return g_object_get_data(window, kNeverFocus) != nullptr; }

nlohmann::json WindowTracker::keyInfo(std::uintptr_t window, bool neverTakesFocus) {
    return {{"window", window}, {"neverTakesFocus", neverTakesFocus}};
}

void WindowTracker::start() {
    if (following_ || waiting_) return;
    if (attach()) return;
    waiting_ = g_timeout_add(50, [](gpointer self) -> gboolean {
        auto* t = static_cast<WindowTracker*>(self);
        if (!t->attach()) return G_SOURCE_CONTINUE;
        // The source ends with this return, so its id is cleared first; otherwise the destructor
        // would remove a source that no longer exists.
        t->waiting_ = 0;
        return G_SOURCE_REMOVE;
    }, this);
}

bool WindowTracker::isActive() const {
    auto* toolkit = LoadedToolkit::get();
    if (!toolkit) return false;
    GListModel* toplevels = toolkit->toplevels();
    for (guint i = 0, n = g_list_model_get_n_items(toplevels); i < n; ++i) {
        auto* w = static_cast<GObject*>(g_list_model_get_item(toplevels, i));
        bool active = toolkit->isActive(w);
        g_object_unref(w);
        if (active) return true;
    }
    return false;
}

bool WindowTracker::attach() {
    auto* toolkit = LoadedToolkit::get();
    if (!toolkit) return false;
    following_ = true;
    GListModel* toplevels = toolkit->toplevels();
    g_signal_connect(toplevels, "items-changed", G_CALLBACK(onItemsChanged), this);
    // The signal tells only of later changes, so the windows already there are passed in as if
    // just added.
    onItemsChanged(toplevels, 0, 0, g_list_model_get_n_items(toplevels), this);
    return true;
}

void WindowTracker::onItemsChanged(void* model, unsigned position, unsigned removed, unsigned added, void* self) {
    auto* t = static_cast<WindowTracker*>(self);
    // A window that goes away with the focus tells no change of its own.
    if (removed > 0) t->queueDecision();
    for (unsigned i = position; i < position + added; ++i) {
        auto* w = static_cast<GObject*>(g_list_model_get_item(G_LIST_MODEL(model), i));
        t->follow(w);
        g_object_unref(w);
    }
}

void WindowTracker::follow(GObject* window) {
    // A list change can report a window that is already followed. Connecting again would post its
    // notices twice.
    if (g_object_get_data(window, followedKey_.c_str())) return;
    g_object_set_data(window, followedKey_.c_str(), GINT_TO_POINTER(1));
    g_signal_connect(window, "notify::is-active", G_CALLBACK(onActiveChanged), this);
    // A window that already has the focus when it is first seen counts now.
    if (LoadedToolkit::get()->isActive(window)) onActiveChanged(window, nullptr, this);
}

void WindowTracker::onActiveChanged(GObject* window, void*, void* self) {
    auto* t = static_cast<WindowTracker*>(self);
    auto* toolkit = LoadedToolkit::get();
    if (!toolkit) return;
    // Queued for a loss of focus as well as a gain; only a gain posts didBecomeKey below.
    t->queueDecision();
    if (toolkit->isActive(window))
        t->center_.post(didBecomeKey, keyInfo(reinterpret_cast<std::uintptr_t>(window), neverTakesFocus(window)));
}

void WindowTracker::queueDecision() {
    // A queued decision is not pushed back by further changes. If one window loses the focus at 0
    // ms and another gets it at 30 ms, the decision at 100 ms finds a focused window and announces
    // nothing.
    if (decision_) return;
    decision_ = g_timeout_add(100, [](gpointer p) -> gboolean {
        static_cast<WindowTracker*>(p)->decide();
        return G_SOURCE_REMOVE;
    }, this);
}

void WindowTracker::decide() {
    // Cleared before posting, so a focus change from here on can queue a new decision.
    decision_ = 0;
    bool any = isActive();
    if (any == appActive_) return;
    center_.post(any ? willBecomeActive : willResignActive);
    // Set between the two notices: applicationActive() still gives the old state when the "will"
    // notice is posted and the new one when the "did" notice is.
    appActive_ = any;
    center_.post(any ? didBecomeActive : didResignActive);
}

}  // namespace orlen
