#include "support/PrivateDisplay.hpp"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <xcb/xcb.h>

namespace orlen::test {

namespace {

// A child in its own process group with its output discarded; `closeInChild`
// is a descriptor the child must not keep, `display` a DISPLAY for it. The
// child is ended with the test program, even one killed from outside (a
// stopped run, a timeout): its own process group keeps it out of reach of the
// signal that killed the program.
pid_t launch(const std::vector<std::string>& argv, int closeInChild, const std::string& display) {
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        if (closeInChild >= 0) close(closeInChild);
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        setpgid(0, 0);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// The system's openbox settings with the key bindings taken out (openbox
// binds Alt+Shift+arrows, Alt+Tab, Alt+F4... by default, and would take those
// chords from the window they were typed for), written to a file of its own;
// empty when there is nothing to read or write.
std::filesystem::path keylessOpenboxConfig() {
    std::ifstream in("/etc/xdg/openbox/rc.xml");
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    std::string rc = text.str();
    const auto from = rc.find("<keyboard>"), to = rc.find("</keyboard>");
    if (from == std::string::npos || to == std::string::npos || to < from) return {};
    rc.replace(from, to + std::strlen("</keyboard>") - from, "<keyboard><chainQuitKey>C-g</chainQuitKey></keyboard>");
    char name[] = "/tmp/orlen-openbox-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return {};
    const bool written = write(fd, rc.data(), rc.size()) == static_cast<ssize_t>(rc.size());
    close(fd);
    if (!written) {
        unlink(name);
        return {};
    }
    return name;
}

}  // namespace

bool PrivateDisplay::start(const std::string& screen) {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/openbox", X_OK) != 0) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    // Xvfb writes the display number it chose to the descriptor it is given.
    xvfb_ = launch({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                    "tcp", "-ac", "-noreset"},
                   fds[0], "");
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        stop();
        return false;
    }
    name_ = ":" + number;
    // Xvfb names its display once it takes connections. The program holds one
    // of its own for the display's life, to ask whether a window manager runs.
    connection_ = xcb_connect(name_.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) {
        stop();
        return false;
    }
    std::vector<std::string> wm{"/usr/bin/openbox", "--sm-disable"};
    wmConfig_ = keylessOpenboxConfig();
    if (!wmConfig_.empty()) wm.insert(wm.end(), {"--config-file", wmConfig_.string()});
    wm_ = launch(wm, -1, name_);
    // openbox takes the screen's window-manager selection, then redirects the
    // root window's map requests and names its check window on the root: from
    // then on every window mapped is managed. A loaded machine can take
    // seconds before it does.
    const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!windowManagerRuns()) {
        if (std::chrono::steady_clock::now() > ceiling || xcb_connection_has_error(connection_)) {
            stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool PrivateDisplay::windowManagerRuns() const {
    auto atom = [&](const char* name) -> xcb_atom_t {
        auto* reply =
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
        xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return a;
    };
    const xcb_atom_t selection = atom("WM_S0"), check = atom("_NET_SUPPORTING_WM_CHECK");
    auto* owner = xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    free(owner);
    if (!owned) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    auto* property = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool named = property && xcb_get_property_value_length(property) == 4;
    free(property);
    return named;
}

void PrivateDisplay::stop() {
    if (connection_) xcb_disconnect(connection_);
    connection_ = nullptr;
    for (pid_t p : {wm_, xvfb_})
        if (p > 0) {
            kill(-p, SIGTERM);
            int status = 0;
            waitpid(p, &status, 0);
        }
    wm_ = xvfb_ = -1;
    if (!wmConfig_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(wmConfig_, ignored);
        wmConfig_.clear();
    }
}

ProcessResult PrivateDisplay::xdotool(std::vector<std::string> args, double timeoutSeconds) const {
    args.insert(args.begin(), "/usr/bin/xdotool");
    return run(args, {{"DISPLAY", name_}}, timeoutSeconds);
}

}  // namespace orlen::test
