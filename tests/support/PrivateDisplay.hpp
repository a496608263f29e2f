#pragma once
// An X display of one test program's own: Xvfb (1920x1080, 24 bits, unless a
// test asks for another size) with the
// openbox window manager, so windows really change state and pointer or key
// input meets no other test's windows. openbox runs without key bindings of
// its own: a chord a test types (Alt+Shift+Left...) reaches the window.
#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

struct xcb_connection_t;

#include "support/TestEnv.hpp"

namespace orlen::test {

class PrivateDisplay {
public:
    PrivateDisplay() = default;
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    ~PrivateDisplay() { stop(); }

    // False when Xvfb or openbox is missing or the server does not come up.
    // `screen` is Xvfb's screen 0, width x height x depth.
    bool start(const std::string& screen = "1920x1080x24");
    void stop();
    // ":N" once started, empty before.
    const std::string& name() const { return name_; }

    // Runs xdotool on this display.
    ProcessResult xdotool(std::vector<std::string> args, double timeoutSeconds = 10) const;

private:
    bool windowManagerRuns() const;

    std::string name_;
    xcb_connection_t* connection_ = nullptr;
    pid_t xvfb_ = -1, wm_ = -1;
    int claim_ = -1;  // this program's claim on the display's number (see start)
    std::filesystem::path wmConfig_;  // this display's openbox settings, removed at stop
};

}  // namespace orlen::test
