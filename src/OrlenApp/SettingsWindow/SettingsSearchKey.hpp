#pragma once
// Ctrl+F in the Settings window while no text field has the focus: the key
// path asks find(), which moves the focus into the search field when the
// Settings window is the key window. The window is held weakly and the focus
// action is the shell's, set each time its sidebar enters a window (the last
// one wins; neither is cleared when it leaves). One per application, made by
// the composition root. Main thread only.
#include <functional>

#include <gtk/gtk.h>

namespace Gtk {
class Widget;
}

namespace orlen {

class SettingsSearchKey {
public:
    SettingsSearchKey() = default;
    ~SettingsSearchKey();
    SettingsSearchKey(const SettingsSearchKey&) = delete;
    SettingsSearchKey& operator=(const SettingsSearchKey&) = delete;

    // The Settings search field now lives in `window`; `focus` moves the
    // focus into it.
    void attach(GtkWindow* window, std::function<void()> focus);
    // When `keyWindow` is the Settings window (still there) and a focus
    // action is set: runs it and answers true. Otherwise false.
    bool find(GtkWindow* keyWindow);
    // The Settings window, none once it is gone.
    GtkWindow* window() const { return window_; }

    // The first editable text field in `view`'s tree, depth first, a parent
    // before its children; null when there is none (or no view).
    static Gtk::Widget* firstTextField(Gtk::Widget* view);

private:
    void forget();

    GtkWindow* window_ = nullptr;  // a weak pointer: cleared when the window goes
    std::function<void()> focus_;
};

}  // namespace orlen
