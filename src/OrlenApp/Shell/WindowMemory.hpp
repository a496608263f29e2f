#pragma once
// The main window's remembered size, maximised and full-screen state.
#include <optional>
#include <string>
#include <vector>

#include <gtkmm.h>


namespace orlen {

class Defaults;
class Television;

struct WindowMemory {
    // The main window's frame is remembered under this name
    // (SupportSettings::windowFrame), its full screen as
    // ShellSettings::windowFullScreen.
    static constexpr const char* autosaveName = "OrlenMain";

    struct Screen {
        std::string name;
        bool builtIn = false;
    };
    struct Reading {
        bool fullscreenOnLaunch = false;
        bool wasFullScreen = false;
        bool tvOnAtQuit = false;
        std::optional<std::string> tvName;
        std::vector<Screen> screens;
        bool alreadyFullScreen = false;
    };
    // The rule: full screen when asked for or left so, unless television mode
    // will take the window back (its remembered screen is attached).
    static bool shouldEnterFullScreen(const Reading& reading);

    // Marks a window whose frame and full screen another state owns for now
    // (television mode, in-place full screen): nothing of it is remembered.
    static constexpr const char* heldKey = "orlen-window-held";
    static bool held(Gtk::Window& window) { return window.get_data(heldKey) != nullptr; }

    // Marks a Quick Player window (never the main window).
    static constexpr const char* quickPlayerKey = "orlen-quick-player";

    // The hub window: the first window of `windows` (the application's list,
    // in its order) that is visible, has content, and is neither a panel nor a
    // Quick Player window; null when none qualifies.
    static Gtk::Window* main(const std::vector<Gtk::Window*>& windows);
    // The same over the running application's windows.
    static Gtk::Window* main();

    // Toggles full screen of the focused window of the application, else of
    // main(); television mode's in-place full screen is left first (keeping
    // the page).
    static void toggleFullScreen(Television& television);
    static void toggleFullScreen(Gtk::Window& window, Television& television);

    // Names a new window's frame (before it is first shown), unless
    // television mode holds the window.
    static void applyFrame(Gtk::Window& window, Defaults& defaults, const Television& television);
    // Gives the window the frame remembered under the autosave name and keeps
    // it up to date; once per window, later calls do nothing.
    static void nameFrame(Gtk::Window& window, Defaults& defaults);
    static bool frameNamed(Gtk::Window& window);
    // Writes the frame save still waiting for its half second, if any: the
    // quit's step for a window resized just before it (the store the frame
    // was named over must still be alive).
    static void writeWaitingFrame(Gtk::Window& window);
    static constexpr const char* frameNamedKey = "orlen-frame-named";

    // The main window's full-screen state at launch: the running application's
    // main window and standard defaults. `verificationRun`: a verification run
    // (ShellRun::verifying), whose window state is left alone.
    static void restore(const Television& television, Defaults& defaults, bool verificationRun);
    // In order: nothing while television mode holds the window; names the
    // frame; stops for a verification run; the first time, installs the
    // full-screen observers on every window of `app`; then puts `window` in
    // full screen when it is asked for.
    static void restore(Gtk::Application& app, Gtk::Window& window, Defaults& defaults, bool verificationRun,
                        bool televisionActive);
    // The attached screens as this display names them.
    static std::vector<Screen> screens();
};

}  // namespace orlen
