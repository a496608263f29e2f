#pragma once
// Keeps the display awake while a film plays: the application's idle inhibitor
// ("Orlen Player is playing a film") is held only while playing and given back
// on pause, on failure and when the player goes. A cookie of 0 is "not held"
// (also what the desktop answers when it offers no inhibitor). Main thread.
#include <gtkmm/application.h>
#include <gtkmm/window.h>

namespace orlen {

class QuickSleepGuard {
public:
    static constexpr const char* reason = "Orlen Player is playing a film";

    // `window` may be null.
    QuickSleepGuard(Glib::RefPtr<Gtk::Application> app, Gtk::Window* window);
    ~QuickSleepGuard() { release(); }
    QuickSleepGuard(const QuickSleepGuard&) = delete;
    QuickSleepGuard& operator=(const QuickSleepGuard&) = delete;

    // Holds while `playing`, else gives it back.
    void follow(bool playing) { playing ? hold() : release(); }
    void hold();
    void release();
    bool held() const { return cookie_ != 0; }

private:
    Glib::RefPtr<Gtk::Application> app_;
    Gtk::Window* window_;
    unsigned cookie_ = 0;
};

}  // namespace orlen
