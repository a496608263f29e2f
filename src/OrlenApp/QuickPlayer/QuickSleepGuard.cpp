/*
 * Takes the desktop's idle inhibitor at most once and gives it back once: a nonzero cookie makes a
 * second hold() do nothing, and a zero one a second release().
 */
#include "OrlenApp/QuickPlayer/QuickSleepGuard.hpp"

#include <gtk/gtk.h>

namespace orlen {

QuickSleepGuard::QuickSleepGuard(Glib::RefPtr<Gtk::Application> app, Gtk::Window* window)
    : app_(std::move(app)), window_(window) {}

void QuickSleepGuard::hold() {
    if (cookie_ || !app_) return;
    cookie_ = gtk_application_inhibit(app_->gobj(), window_ ? window_->gobj() : nullptr, GTK_APPLICATION_INHIBIT_IDLE,
                                      reason);
}

void QuickSleepGuard::release() {
    if (!cookie_) return;
    if (app_) app_->uninhibit(cookie_);
    cookie_ = 0;
}

}  // namespace orlen
