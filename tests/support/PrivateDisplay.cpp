#include "support/PrivateDisplay.hpp"

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <xcb/xcb.h>

namespace orlen::test {

namespace {

// A child in its own process group with its output discarded; `closeInChild`
// is a descriptor the child must not keep, `keepInChild` those it inherits
// across exec, `display` a DISPLAY for it. The
// child is ended with the test program, even one killed from outside (a
// stopped run, a timeout): its own process group keeps it out of reach of the
// signal that killed the program.
pid_t launch(const std::vector<std::string>& argv, int closeInChild, const std::string& display,
             const std::vector<int>& keepInChild = {}) {
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        if (closeInChild >= 0) close(closeInChild);
        for (int fd : keepInChild) fcntl(fd, F_SETFD, 0);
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

// Xvfb's own choice of a free display (-displayfd alone) takes no lock file
// and goes by whether it can bind the display's sockets. A server that is
// ending closes its sockets first and unlinks the socket file after, so a
// server starting in between binds the same number and then loses its socket
// file to the old one's unlink: programs still reach it through the abstract
// socket, but the web engine's sandboxed processes, which see only the file,
// cannot open the display. Test programs therefore claim a number first: an
// abstract socket named after it, bound by this program and inherited by its
// Xvfb, so the claim lasts until both have ended (the old server's unlink
// included) and leaves no file behind.
int claimDisplayNumber(int number) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "orlen-test-display-" + std::to_string(number);
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // sun_path[0] = 0: abstract
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool PrivateDisplay::start(const std::string& screen) {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/openbox", X_OK) != 0) return false;
    // Numbers from a place of this program's own, so parallel programs seldom
    // try the same ones; a number another server holds (a claim, or a server
    // of someone else's: its sockets are bound) is passed over.
    constexpr int kFirst = 200, kSpan = 4000, kTries = 200;
    const int from = static_cast<int>(getpid() % kSpan);
    for (int i = 0; i < kTries && name_.empty(); ++i) {
        const int number = kFirst + (from + i) % kSpan;
        claim_ = claimDisplayNumber(number);
        if (claim_ < 0) continue;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            stop();
            return false;
        }
        // Xvfb writes the display number to the descriptor it is given once
        // it takes connections, and ends at once when the number is taken.
        xvfb_ = launch({"/usr/bin/Xvfb", ":" + std::to_string(number), "-displayfd", std::to_string(fds[1]),
                        "-screen", "0", screen, "-nolisten", "tcp", "-ac", "-noreset"},
                       fds[0], "", {claim_, fds[1]});
        close(fds[1]);
        std::string written;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') written += c;
        close(fds[0]);
        if (written == std::to_string(number)) {
            name_ = ":" + written;
        } else {
            stop();  // the number is someone else's: the next one
        }
    }
    if (name_.empty()) return false;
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
        xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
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
    // Released once the server has ended, its socket file's unlink included.
    if (claim_ >= 0) close(claim_);
    claim_ = -1;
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
