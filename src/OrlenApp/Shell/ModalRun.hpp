#pragma once
// Modal dialogs: the window is shown modal and a nested main loop runs until
// the dialog ends itself (stop) or the application aborts it (SIGTERM, quit).
// Posted main-loop work keeps running inside the nested loop.
#include <optional>
#include <string>

#include <gtkmm.h>

namespace orlen {

class ModalRun {
public:
    enum class Outcome { stopped, aborted };

    // Presents `window` modal (transient for `parent` when given) and returns
    // when the innermost run ends.
    static Outcome run(Gtk::Window& window, Gtk::Window* parent = nullptr);
    // Ends the innermost run normally / as aborted; nothing when none runs.
    static void stop();
    static void abort();
    // The innermost running dialog.
    static Gtk::Window* current();
    static std::optional<std::string> currentTitle();
};

// A plain alert: a message, an informative text and one OK button, run modal.
struct Alert {
    static ModalRun::Outcome run(const std::string& message, const std::string& informative,
                                 Gtk::Window* parent = nullptr);
};

}  // namespace orlen
