#pragma once
// An X display of one test program's own: Xvfb (1920x1080, 24 bits, unless a
// test asks for another size) with the
// openbox window manager, so windows really change state and pointer or key
// input meets no other test's windows. openbox runs without key bindings of
// its own: a chord a test types (Alt+Shift+Left...) reaches the window.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

struct xcb_connection_t;

#include "support/TestEnv.hpp"

namespace orlen::test {

class PrivateDisplay {
public:
    // The X server: Xvfb with one output, or Xorg with the dummy video
    // driver, whose outputs behave as a graphics card's do (each on a CRTC
    // of its own, connected and arranged through RandR).
    enum class Server { xvfb, xorgDummy };
    enum class WindowManager { openbox, xfwm4, mutter };
    static const char* text(WindowManager wm);

    // Called with the display's name and the window manager's pid once the
    // window manager has named its check window, before the display waits
    // for it to finish starting (for the display's own tests).
    using WhenNamed = std::function<void(const std::string& display, pid_t windowManager)>;
    explicit PrivateDisplay(WhenNamed whenNamed = {}) : whenNamed_(std::move(whenNamed)) {}
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    ~PrivateDisplay() { stop(); }

    // False when Xvfb or openbox is missing or the server does not come up.
    // `screen` is Xvfb's screen 0, width x height x depth.
    bool start(const std::string& screen = "1920x1080x24");
    // Xvfb alone, with no window manager: windows map where they ask and
    // the application itself gives the keyboard focus. False when Xvfb is
    // missing or the server does not come up.
    bool startBare(const std::string& screen = "1920x1080x24");
    // Xorg's dummy driver with DUMMY0 (1920x1200 at 0,0) and DUMMY1
    // (1280x720 right of it) connected, under `wm`. False when Xorg, its
    // dummy driver or the window manager is missing or does not come up;
    // `why` says which.
    bool startDesktop(WindowManager wm, std::string* why = nullptr);
    // The window manager's process (-1 when none runs).
    pid_t windowManager() const { return wm_; }
    void stop();
    // ":N" once started, empty before.
    const std::string& name() const { return name_; }

    // Runs xdotool on this display.
    ProcessResult xdotool(std::vector<std::string> args, double timeoutSeconds = 10) const;

private:
    bool claimAndLaunch(const std::vector<std::string>& argv);
    bool startWindowManager(WindowManager wm);
    // Whether a window manager holds the screen and has named its check window.
    bool windowManagerRuns() const;
    // A 1x1 window of this program's own, mapped.
    uint32_t mapProbe() const;
    // Whether the window manager manages `probe` (it is woken first).
    bool managed(uint32_t probe) const;
    uint32_t atom(const char* name) const;

    WhenNamed whenNamed_;
    std::string name_;
    xcb_connection_t* connection_ = nullptr;
    pid_t xvfb_ = -1, wm_ = -1;
    int claim_ = -1;  // this program's claim on the display's number (see start)
    std::filesystem::path wmConfig_;  // this display's openbox settings, removed at stop
    std::filesystem::path serverFolder_;  // Xorg's configuration and log, removed at stop
};

// Mutter as a headless Wayland compositor with two virtual monitors
// (1920x1200 and 1280x720), in a runtime folder of its own, on the session
// bus the program has. Ends with the object or the program.
class PrivateWayland {
public:
    PrivateWayland() = default;
    PrivateWayland(const PrivateWayland&) = delete;
    PrivateWayland& operator=(const PrivateWayland&) = delete;
    ~PrivateWayland() { stop(); }

    bool start(std::string* why = nullptr);
    void stop();
    // The socket's name in the runtime folder, empty before start.
    const std::string& name() const { return name_; }
    const std::filesystem::path& runtimeFolder() const { return runtime_; }

private:
    std::string name_;
    std::filesystem::path runtime_;
    pid_t compositor_ = -1;
};

}  // namespace orlen::test
