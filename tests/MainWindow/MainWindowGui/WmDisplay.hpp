#pragma once
// A display of this test program's own: Xvfb with openbox, so windows really
// go full screen and pointer moves through XTEST meet no other test's windows.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "support/TestEnv.hpp"

namespace orlen::test {

class WmDisplay {
public:
    // The display of this test program.
    static WmDisplay& shared() {
        static WmDisplay d;
        return d;
    }
    // Starts the shared display before the first test and stops it after the
    // last (answers true so it can initialise a namespace-scope constant).
    static bool forThisProgram() {
        struct Environment : ::testing::Environment {
            void SetUp() override {
                if (shared().start()) Gtk::init_gtkmm_internals();
            }
            void TearDown() override { shared().stop(); }
        };
        ::testing::AddGlobalTestEnvironment(new Environment);
        return true;
    }
    bool up() const { return up_; }

    // Starts the display and the window manager and points GTK at them;
    // false when Xvfb or openbox is missing.
    bool start() {
        if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/openbox", X_OK) != 0) return false;
        int fds[2];
        if (pipe(fds) != 0) return false;
        std::string fd = std::to_string(fds[1]);
        xvfb_ = fork();
        if (xvfb_ == 0) {
            close(fds[0]);
            setpgid(0, 0);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
                  "tcp", "-ac", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        name_ = ":" + number;
        setenv("DISPLAY", name_.c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        unsetenv("WAYLAND_DISPLAY");
        setenv("GTK_A11Y", "none", 1);  // no accessibility bus to wait for
        wm_ = fork();
        if (wm_ == 0) {
            setpgid(0, 0);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 1);
            dup2(null, 2);
            execl("/usr/bin/openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100; ++i) {
            if (xdotool("getdisplaygeometry").status == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        up_ = gtk_init_check();
        return up_;
    }
    void stop() {
        for (pid_t p : {wm_, xvfb_})
            if (p > 0) {
                kill(-p, SIGTERM);
                int status;
                waitpid(p, &status, 0);
            }
        wm_ = xvfb_ = -1;
    }
    const std::string& name() const { return name_; }

    // Runs xdotool on this display ("mousemove 10 10"...).
    ProcessResult xdotool(const std::string& args) const {
        std::vector<std::string> argv = {"/usr/bin/xdotool"};
        std::string word;
        for (char ch : args + " ") {
            if (ch == ' ') {
                if (!word.empty()) argv.push_back(word);
                word.clear();
            } else {
                word += ch;
            }
        }
        return run(argv, {{"DISPLAY", name_}}, 10);
    }

private:
    std::string name_;
    bool up_ = false;
    pid_t xvfb_ = -1, wm_ = -1;
};

}  // namespace orlen::test
