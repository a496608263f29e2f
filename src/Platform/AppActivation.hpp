#pragma once
// The three ways this process takes the keyboard focus: activating the
// application while ignoring other applications, activating it plainly (both
// present one of our windows with focus), and asking another running program
// to activate (its D-Bus org.freedesktop.Application.Activate). Every place
// that presents a window goes through here, so that a tool run's focus guard
// can exchange the calls for its own.
#include <functional>
#include <string>

typedef struct _GObject GObject;

namespace orlen {

// A program on the session bus that can be asked to activate.
// An empty bus name is this process itself.
struct RunningApplication {
    std::string busName;
    std::string objectPath;
    std::string localizedName;  // may be empty

    static RunningApplication current(std::string localizedName) { return {{}, {}, std::move(localizedName)}; }
};

struct AppActivation {
    // What each of the three calls does. A window of nullptr means the
    // application's first window.
    struct Calls {
        std::function<void(GObject* window)> activateIgnoringOthers;
        std::function<void(GObject* window)> activate;
        std::function<bool(const RunningApplication& app)> activateOther;
    };

    // Presents `window` (a GtkWindow) with focus, ignoring other applications.
    static void activateIgnoringOthers(GObject* window = nullptr);
    // Presents `window` with focus: what showing a window, a modal run, a
    // sheet or a pop-up does.
    static void activate(GObject* window = nullptr);
    // Asks `app` to activate; answers whether it accepted.
    static bool activateOther(const RunningApplication& app);

    // A prohibited process never presents itself: the platform's calls do
    // nothing (calls exchanged by a guard still run). Tool runs are.
    static void setProhibited(bool prohibited);
    static bool prohibited();

    // The platform's calls: the toolkit's present, and the D-Bus call.
    static Calls platformCalls();
    // Puts `calls` in force and answers the calls that were (exchanging the
    // answer back restores them). Main thread.
    static Calls exchange(Calls calls);
};

}  // namespace orlen
