#pragma once
// Where a wizard-type window (the Apple TV remote's, the clamshell's) goes the
// first time its content is shown: the screen the placement rule picks, kept
// off the television while television mode holds it. On X11 the window is
// centred on that screen's work area (shortened to fit it) and kept above the
// television window while the mode is on; on Wayland the compositor places
// windows, so the window is only brought forward. One "wizard placement: "
// line goes to the control log. Main loop only.
#include <functional>
#include <optional>
#include <string>

#include <gtkmm/window.h>

namespace orlen {

struct WizardPlacement {
    using Log = std::function<void(const std::string& line)>;
    static void apply(Gtk::Window& window, bool televisionActive, const std::optional<std::string>& televisionName,
                      const Log& log);
    // Places `window` once, on the first map of `content` in it (after that
    // pass of the main loop).
    static void onFirstShow(Gtk::Widget& content, std::function<bool()> televisionActive,
                            std::function<std::optional<std::string>()> televisionName, Log log);
    // The same, but only when television mode is on at that first show (the
    // Settings window: otherwise the desktop places and focuses it as it is).
    static void onFirstShowWithTelevision(Gtk::Widget& content, std::function<bool()> televisionActive,
                                          std::function<std::optional<std::string>()> televisionName, Log log);
};

}  // namespace orlen
