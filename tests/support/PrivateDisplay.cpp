#include "support/PrivateDisplay.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orlen::test {

namespace {

// A child in its own process group with its output discarded; `closeInChild`
// is a descriptor the child must not keep, `display` a DISPLAY for it.
pid_t launch(const std::vector<std::string>& argv, int closeInChild, const std::string& display) {
    pid_t pid = fork();
    if (pid == 0) {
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

}  // namespace

bool PrivateDisplay::start(const std::string& screen) {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/openbox", X_OK) != 0) return false;
    int fds[2];
    if (pipe(fds) != 0) return false;
    // Xvfb writes the display number it chose to the descriptor it is given.
    xvfb_ = launch({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten",
                    "tcp", "-ac"},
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
    wm_ = launch({"/usr/bin/openbox", "--sm-disable"}, -1, name_);
    // openbox owns the window-manager selection once the server answers; a
    // loaded machine can take seconds before it does.
    const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (xdotool({"getdisplaygeometry"}).status != 0) {
        if (std::chrono::steady_clock::now() > ceiling) {
            stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return true;
}

void PrivateDisplay::stop() {
    for (pid_t p : {wm_, xvfb_})
        if (p > 0) {
            kill(-p, SIGTERM);
            int status = 0;
            waitpid(p, &status, 0);
        }
    wm_ = xvfb_ = -1;
}

ProcessResult PrivateDisplay::xdotool(std::vector<std::string> args, double timeoutSeconds) const {
    args.insert(args.begin(), "/usr/bin/xdotool");
    return run(args, {{"DISPLAY", name_}}, timeoutSeconds);
}

}  // namespace orlen::test
