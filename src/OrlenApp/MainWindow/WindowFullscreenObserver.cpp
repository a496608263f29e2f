/*
 * Follows one window and writes its state into the shared WindowFacts. The first map queues
 * attach, which finds the window, copies the current state and then connects to the window's
 * full-screen property and to two notifications. Later changes go through windowChanged or
 * setTelevision, so the facts are computed from the live sources each time and not from what a
 * notification carries.
 */
#include "MainWindow/WindowFullscreenObserver.hpp"

#include "Platform/MainQueue.hpp"
#include "Shell/Television.hpp"

namespace orlen {

WindowFullscreenObserver::WindowFullscreenObserver(WindowFacts& facts, const Television& television,
                                                   NotificationCenter& center)
    : Glib::ObjectBase("OrlenWindowFullscreenObserver"),
      facts_(facts),
      television_(television),
      center_(center) {
    // Shows nothing: hidden from assistive technology.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    set_can_target(false);
    set_can_focus(false);
    // Attached on the turn after it is first put in a window.
    signal_map().connect([this] {
        // Mapping again while attached or queued does nothing. Once the window is destroyed
        // window_ is null, so a later map can attach anew.
        if (window_ || attachQueued_) return;
        attachQueued_ = true;
        MainQueue::post([this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.expired()) return;
            attachQueued_ = false;
            attach();
        });
    });
}

WindowFullscreenObserver::~WindowFullscreenObserver() {
    *alive_ = false;
    // Dropping the only strong reference expires the weak copies held by the queued attach and
    // both notification handlers, which then return without touching this object.
    alive_.reset();
    fullscreened_.disconnect();
    windowGone_.disconnect();
}

void WindowFullscreenObserver::attach() {
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (!window) return;  // not in a window: no retry
    window_ = window;
    // The state is read here because the connections below report only later changes.
    setFullscreen(window->is_fullscreen() || television_.inPlaceActive());
    setTelevision(television_.active());
    fullscreened_ = window->property_fullscreened().signal_changed().connect([this] { windowChanged(); });
    // The window may go before this view (its content is torn down with it).
    windowGone_ = window->signal_destroy().connect([this] {
        fullscreened_.disconnect();
        window_ = nullptr;
    });
    auto alive = std::weak_ptr<bool>(alive_);
    televisionToken_ = center_.observe(
        televisionChanged,
        [this, alive](const Notification&) {
            if (!alive.expired()) setTelevision(television_.active());
        },
        NotificationCenter::Delivery::MainLoop);
    inPlaceToken_ = center_.observe(
        inPlaceChanged,
        [this, alive](const Notification&) {
            if (!alive.expired()) windowChanged();
        },
        NotificationCenter::Delivery::MainLoop);
}

void WindowFullscreenObserver::windowChanged() {
    // Either source is enough: leaving system full screen while in-place full screen is active
    // keeps the fact true.
    bool system = window_ && window_->is_fullscreen();
    setFullscreen(system || television_.inPlaceActive());
}

void WindowFullscreenObserver::setFullscreen(bool on) {
    if (facts_.fullscreen.get() != on) facts_.fullscreen = on;
}

void WindowFullscreenObserver::setTelevision(bool on) {
    if (facts_.television.get() != on) facts_.television = on;
}

}  // namespace orlen
