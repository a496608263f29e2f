/*
 * Stacks the sidebar shell and the window-shape reporter in one box and wires them to the window.
 * The constructor sets up everything; after it only the shortcut and two signals act. Realizing
 * sets the window's default size, and each mapping may record a count.
 */
#include "SettingsWindow/SettingsView.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/shortcut.h>
#include <gtkmm/shortcutaction.h>
#include <gtkmm/shortcuttrigger.h>
#include <gtkmm/window.h>

#include "OrlenDiagnostics/UsageCounters.hpp"

namespace orlen {

// The shell is built from `parts_`, so `parts_` must stay declared before `shell_`: members are
// initialised in declaration order.
SettingsView::SettingsView(Parts parts, const SettingsRun& run)
    : Gtk::Box(Gtk::Orientation::VERTICAL), parts_(std::move(parts)), height_(run.height),
      shell_(parts_.shell, run.tab) {
    set_size_request(minWidth, minHeight);
    shell_.set_expand(true);
    append(shell_);
    append(*Gtk::make_managed<WindowShapeReporter>(reportLabel, parts_.log, parts_.time));

    // Ctrl+F on the whole window, a text field's focus included (the key
    // path lets a press pass while one has it). Shift+Ctrl+F is not this.
    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->set_scope(Gtk::ShortcutScope::GLOBAL);
    shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(GDK_KEY_f, Gdk::ModifierType::CONTROL_MASK),
                                                  Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                                                      shell_.focusSearch();
                                                      return true;
                                                  })));
    add_controller(shortcuts);

    // The constructor runs before the box has a window, so the size waits for realizing. The cast
    // drops a fraction: 720.9 gives 720.
    signal_realize().connect([this] {
        if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
            window->set_default_size(idealWidth, static_cast<int>(height_));
    });
    signal_map().connect([this] {
        // The function may be empty, and a set one may still return null; neither counts.
        if (!parts_.usage) return;
        if (UsageCounting* counters = parts_.usage()) counters->record(UsageEvent::settingsOpen);
    });
}

}  // namespace orlen
