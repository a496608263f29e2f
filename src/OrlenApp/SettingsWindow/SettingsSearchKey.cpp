/*
 * Remembers the last window attached and an action that moves the focus, and runs the action only
 * when find() is given that same window.
 */
#include "SettingsWindow/SettingsSearchKey.hpp"

#include <gtkmm/editable.h>
#include <gtkmm/widget.h>

namespace orlen {

SettingsSearchKey::~SettingsSearchKey() { forget(); }

void SettingsSearchKey::forget() {
    // GLib holds the address of window_ itself, so the registration must go before the pointer is
    // reused or this object dies; otherwise GLib would later write null into it.
    if (window_) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    window_ = nullptr;
}

void SettingsSearchKey::attach(GtkWindow* window, std::function<void()> focus) {
    if (!window) return;
    forget();
    window_ = window;
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    focus_ = std::move(focus);
}

bool SettingsSearchKey::find(GtkWindow* keyWindow) {
    if (!window_ || keyWindow != window_ || !focus_) return false;
    focus_();
    return true;
}

Gtk::Widget* SettingsSearchKey::firstTextField(Gtk::Widget* view) {
    if (!view) return nullptr;
    if (auto* editable = dynamic_cast<Gtk::Editable*>(view); editable && editable->get_editable()) return view;
    for (auto* child = view->get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = firstTextField(child)) return found;
    return nullptr;
}

}  // namespace orlen
