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
             const std::vector<int>& keepInChild = {}, const std::vector<std::pair<std::string, std::string>>& env = {}) {
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        if (closeInChild >= 0) close(closeInChild);
        for (int fd : keepInChild) fcntl(fd, F_SETFD, 0);
        if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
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

const char* PrivateDisplay::text(WindowManager wm) {
    switch (wm) {
    case WindowManager::xfwm4: return "xfwm4";
    case WindowManager::mutter: return "mutter";
    case WindowManager::openbox: break;
    }
    return "openbox";
}

bool PrivateDisplay::claimAndLaunch(const std::vector<std::string>& argv) {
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
        // The server writes the display number to the descriptor it is given
        // once it takes connections, and ends at once when the number is taken.
        std::vector<std::string> args{argv.front(), ":" + std::to_string(number), "-displayfd", std::to_string(fds[1])};
        args.insert(args.end(), argv.begin() + 1, argv.end());
        xvfb_ = launch(args, fds[0], "", {claim_, fds[1]});
        close(fds[1]);
        std::string written;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') written += c;
        close(fds[0]);
        if (written == std::to_string(number)) {
            name_ = ":" + written;
        } else {
            const bool ended = waitpid(xvfb_, nullptr, WNOHANG) == xvfb_;
            if (ended) xvfb_ = -1;
            // A server that ended without a number for another reason than
            // the number (a missing driver...) will not start on the next one.
            const bool taken = !ended || i == 0;
            stop();
            if (!taken) return false;
        }
    }
    if (name_.empty()) return false;
    // The server names its display once it takes connections. The program
    // holds one of its own for the display's life, to ask whether a window
    // manager runs.
    connection_ = xcb_connect(name_.c_str(), nullptr);
    if (xcb_connection_has_error(connection_)) {
        stop();
        return false;
    }
    return true;
}

bool PrivateDisplay::startWindowManager(WindowManager which) {
    std::vector<std::string> wm;
    switch (which) {
    case WindowManager::openbox:
        wm = {"/usr/bin/openbox", "--sm-disable"};
        wmConfig_ = keylessOpenboxConfig();
        if (!wmConfig_.empty()) wm.insert(wm.end(), {"--config-file", wmConfig_.string()});
        break;
    case WindowManager::xfwm4: wm = {"/usr/bin/xfwm4", "--compositor=off", "--sm-client-disable"}; break;
    case WindowManager::mutter: wm = {"/usr/bin/mutter", "--x11", "--replace", "--sm-disable"}; break;
    }
    if (access(wm.front().c_str(), X_OK) != 0) {
        stop();
        return false;
    }
    wm_ = launch(wm, -1, name_);
    // The window manager takes the screen's window-manager selection, then
    // redirects the root window's map requests and names its check window on
    // the root, and only then finishes starting. A window mapped in between
    // may never be managed: openbox reads its map request into a queue of its
    // own while it finishes, and its main loop then waits for the next event
    // on its connection before it looks at that queue again, so on a display
    // where nothing else happens the window is never mapped, drawn or given
    // the focus. The display is ready once the window manager has managed a
    // window of this program's own, mapped once the check window is named
    // (each turn of the wait sends the window manager an event it ignores, to
    // wake it). A loaded machine can take seconds.
    const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    xcb_window_t probe = XCB_WINDOW_NONE;
    while (true) {
        if (probe == XCB_WINDOW_NONE && windowManagerRuns()) {
            if (whenNamed_) whenNamed_(name_, wm_);
            probe = mapProbe();
        }
        if (probe != XCB_WINDOW_NONE && managed(probe)) break;
        if (std::chrono::steady_clock::now() > ceiling || xcb_connection_has_error(connection_) ||
            waitpid(wm_, nullptr, WNOHANG) == wm_) {
            wm_ = -1;
            stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    xcb_destroy_window(connection_, probe);
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return true;
}

bool PrivateDisplay::start(const std::string& screen) {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/openbox", X_OK) != 0) return false;
    if (!claimAndLaunch({"/usr/bin/Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-ac", "-noreset"})) return false;
    return startWindowManager(WindowManager::openbox);
}

bool PrivateDisplay::startBare(const std::string& screen) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return false;
    return claimAndLaunch({"/usr/bin/Xvfb", "-screen", "0", screen, "-nolisten", "tcp", "-ac", "-noreset"});
}

bool PrivateDisplay::startDesktop(WindowManager wm, std::string* why) {
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        stop();
        return false;
    };
    constexpr const char* xorg = "/usr/lib/xorg/Xorg";
    constexpr const char* driver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";
    if (access(xorg, X_OK) != 0 || access(driver, R_OK) != 0)
        return fail("no Xorg with the dummy driver (xserver-xorg-core, xserver-xorg-video-dummy)");
    char folder[] = "/tmp/orlen-xorg-XXXXXX";
    if (!mkdtemp(folder)) return fail("no folder for Xorg's configuration");
    serverFolder_ = folder;
    std::filesystem::create_directories(serverFolder_ / "conf.d");
    // Room for three screens side by side; no input devices of its own (the
    // core pointer and keyboard take XTEST's input); nothing of the machine's
    // own configuration.
    std::ofstream(serverFolder_ / "xorg.conf") << R"(Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 65536
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4480 1200
  EndSubSection
EndSection
)";
    // Root without a console: -sharevts and -novtswitch keep the server off
    // the virtual terminals.
    if (!claimAndLaunch({xorg, "-config", (serverFolder_ / "xorg.conf").string(), "-configdir",
                         (serverFolder_ / "conf.d").string(), "-logfile", (serverFolder_ / "Xorg.log").string(),
                         "-noreset", "-novtswitch", "-sharevts", "-nolisten", "tcp", "-ac"}))
        return fail("Xorg with the dummy driver did not start (its log: " + (serverFolder_ / "Xorg.log").string() + ")");
    auto xrandr = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/xrandr");
        return run(args, {{"DISPLAY", name_}}, 20).status == 0;
    };
    // The dummy driver lists every output disconnected but the first; an
    // output given a mode and turned on is connected. The modes are the
    // test's own (no monitor section gives the server any).
    if (!xrandr({"--newmode", "1920x1200", "154.00", "1920", "1968", "2000", "2080", "1200", "1203", "1209", "1235",
                 "+hsync", "-vsync"}) ||
        !xrandr({"--newmode", "1280x720", "74.25", "1280", "1390", "1430", "1650", "720", "725", "730", "750", "+hsync",
                 "+vsync"}) ||
        !xrandr({"--addmode", "DUMMY0", "1920x1200"}) || !xrandr({"--addmode", "DUMMY1", "1280x720"}) ||
        !xrandr({"--output", "DUMMY0", "--mode", "1920x1200", "--pos", "0x0", "--primary", "--output", "DUMMY1",
                 "--mode", "1280x720", "--pos", "1920x0"}))
        return fail("xrandr could not give the dummy outputs their modes");
    // The server tells clients that read its last known state (window
    // managers and toolkits do) that an output turned on is connected only
    // once it has been probed, as a card's driver does when a screen is
    // plugged in; a window manager started before would see one screen.
    if (!xrandr({"--query"})) return fail("xrandr could not probe the dummy outputs");
    if (!startWindowManager(wm)) return fail(std::string(text(wm)) + " did not start on Xorg");
    return true;
}

xcb_atom_t PrivateDisplay::atom(const char* name) const {
    auto* reply = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return a;
}

xcb_window_t PrivateDisplay::mapProbe() const {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const xcb_window_t probe = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(connection_, probe);
    return probe;
}

bool PrivateDisplay::managed(xcb_window_t probe) const {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    xcb_client_message_event_t wake{};
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = root;
    wake.type = atom("_ORLEN_TEST_WAKE");
    xcb_send_event(connection_, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&wake));
    // ICCCM's WM_STATE: the window manager's mark on a window it manages.
    const xcb_atom_t state = atom("WM_STATE");
    auto* property =
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, probe, state, state, 0, 2), nullptr);
    const bool marked = property && xcb_get_property_value_length(property) > 0;
    free(property);
    return marked;
}

bool PrivateDisplay::windowManagerRuns() const {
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
    std::error_code ignored;
    if (!wmConfig_.empty()) {
        std::filesystem::remove(wmConfig_, ignored);
        wmConfig_.clear();
    }
    if (!serverFolder_.empty()) {
        std::filesystem::remove_all(serverFolder_, ignored);
        serverFolder_.clear();
    }
    name_.clear();
}

ProcessResult PrivateDisplay::xdotool(std::vector<std::string> args, double timeoutSeconds) const {
    args.insert(args.begin(), "/usr/bin/xdotool");
    return run(args, {{"DISPLAY", name_}}, timeoutSeconds);
}

}  // namespace orlen::test

namespace orlen::test {

bool PrivateWayland::start(std::string* why) {
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        stop();
        return false;
    };
    if (access("/usr/bin/mutter", X_OK) != 0) return fail("no mutter");
    char folder[] = "/tmp/orlen-wayland-XXXXXX";
    if (!mkdtemp(folder)) return fail("no runtime folder");  // made 0700
    runtime_ = folder;
    name_ = "orlen-wayland";
    compositor_ = launch({"/usr/bin/mutter", "--headless", "--wayland", "--no-x11", "--wayland-display", name_,
                          "--virtual-monitor", "1920x1200", "--virtual-monitor", "1280x720"},
                         -1, "", {}, {{"XDG_RUNTIME_DIR", runtime_.string()}});
    // The socket appears once the compositor takes clients.
    const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(runtime_ / name_)) {
        if (std::chrono::steady_clock::now() > ceiling || waitpid(compositor_, nullptr, WNOHANG) == compositor_) {
            compositor_ = -1;
            return fail("mutter did not start as a headless Wayland compositor");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void PrivateWayland::stop() {
    if (compositor_ > 0) {
        kill(-compositor_, SIGTERM);
        waitpid(compositor_, nullptr, 0);
    }
    compositor_ = -1;
    std::error_code ignored;
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ignored);
    runtime_.clear();
    name_.clear();
}

}  // namespace orlen::test
