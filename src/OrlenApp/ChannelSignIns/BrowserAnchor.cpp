/*
 * Picks a window, takes its display and launches the default browser there, logging when that
 * fails. The starting window is held as a plain pointer that a GObject weak reference clears, so
 * resolve can test it at any time and move on to another window.
 */
#include "ChannelSignIns/BrowserAnchor.hpp"

#include <gtkmm.h>

#include "MenuKit/MenuKitBridge.hpp"
#include "Platform/Log.hpp"

namespace orlen {

namespace {

// data is the address of window_. GLib drops the weak reference itself once it has called this, so
// the destructor has nothing left to undo.
void forgetAnchorWindow(gpointer data, GObject*) { *static_cast<Gtk::Window**>(data) = nullptr; }

}  // namespace

BrowserAnchor::BrowserAnchor(Gtk::Window* window) : window_(window) {
    if (window_) g_object_weak_ref(G_OBJECT(window_->gobj()), forgetAnchorWindow, &window_);
}

BrowserAnchor::~BrowserAnchor() {
    // Must pass the same function and address as the constructor did. Without it, a window that
    // outlives this object would later write null into freed memory.
    if (window_) g_object_weak_unref(G_OBJECT(window_->gobj()), forgetAnchorWindow, &window_);
}

Gtk::Window* BrowserAnchor::resolve() const {
    if (window_) return window_;
    if (auto* active = MenuKitBridge::activeWindow()) return active;
    for (auto* window : Gtk::Window::list_toplevels())
        if (window) return window;
    return nullptr;
}

bool BrowserAnchor::openInBrowser(const std::string& url) {
    Glib::RefPtr<Gdk::Display> display;
    if (auto* window = resolve()) display = window->get_display();
    if (!display) display = Gdk::Display::get_default();
    Glib::RefPtr<Gio::AppLaunchContext> context;
    if (display) context = display->get_app_launch_context();
    try {
        // Failure arrives either as an exception or as false, and each is logged once. With no
        // display the context stays empty and the launch is still tried.
        if (Gio::AppInfo::launch_default_for_uri(url, context)) return true;
    } catch (const Glib::Error& error) {
        // The address stays out of the log: it names the sign-in's state.
        Log::line("ORLEN_ACCOUNT: the browser did not open: " + std::string(error.what()));
        return false;
    }
    Log::line("ORLEN_ACCOUNT: the browser did not open");
    return false;
}

}  // namespace orlen
