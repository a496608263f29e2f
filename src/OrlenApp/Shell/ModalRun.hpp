#pragma once
// Modal dialogs: the window is shown modal and a nested main loop runs until
// the dialog ends itself (stop) or the application aborts it (SIGTERM, quit).
// Posted main-loop work keeps running inside the nested loop. The application
// keeps one, whose runs nest innermost last.
#include <optional>
#include <string>
#include <vector>

#include <gtkmm.h>
#include <sigc++/trackable.h>

namespace orlen {

class ModalRun : public sigc::trackable {
public:
    enum class Outcome { stopped, aborted };

    ModalRun() = default;
    ModalRun(const ModalRun&) = delete;
    ModalRun& operator=(const ModalRun&) = delete;

    // Presents `window` modal (transient for `parent` when given) and returns
    // when its run ends.
    Outcome run(Gtk::Window& window, Gtk::Window* parent = nullptr);
    // Ends the innermost run normally / as aborted; nothing when none runs.
    void stop();
    void abort();
    // The innermost running dialog.
    Gtk::Window* innermost() const;
    std::optional<std::string> innermostTitle() const;

private:
    struct Frame;
    void end(Outcome outcome);

    std::vector<Frame*> frames_;
};

// A plain alert: a message, an informative text and one OK button, run modal in `modals`.
struct Alert {
    static ModalRun::Outcome run(ModalRun& modals, const std::string& message, const std::string& informative,
                                 Gtk::Window* parent = nullptr);
};

}  // namespace orlen
