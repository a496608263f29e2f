#pragma once
// A display of this test program's own: Xvfb with openbox, so windows really
// go full screen and pointer moves through XTEST meet no other test's windows.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <source_location>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include "support/PrivateBus.hpp"
#include "support/PrivateDisplay.hpp"
#include "support/TestEnv.hpp"

namespace orlen::test {

class WmDisplay {
public:
    // The display of this test program.
    static WmDisplay& shared() {
        static WmDisplay d;
        return d;
    }
    // Asks for the shared display for the tests of the calling source file
    // (answers true so it can initialise a namespace-scope constant; files use
    // ORLEN_TEST_FILE_DRAWS from support/ProgramDisplay.hpp). The
    // display starts before the first test suite that holds a test of such a
    // file, once per program: a process that runs only the program's other
    // suites (their own ctest entry) starts no Xvfb, window manager or toolkit.
    // It stops when the program ends, after the toolkit's and the web engine's
    // own exit work: stopped before them, their last requests meet a closed
    // connection and the toolkit ends the process with status 1.
    // `screen` is Xvfb's screen 0, width x height x depth (the first file's
    // request sets it for the program).
    static bool forThisProgram(const std::string& screen = "1920x1080x24",
                               std::source_location where = std::source_location::current()) {
        struct Starter : ::testing::EmptyTestEventListener {
            void OnTestSuiteStart(const ::testing::TestSuite& suite) override {
                if (tried_) return;
                for (int i = 0; i < suite.total_test_count(); ++i) {
                    const auto* test = suite.GetTestInfo(i);
                    if (!test->should_run() || !askingFiles().contains(test->file())) continue;
                    tried_ = true;
                    // Set up before the toolkit anywhere else in the process:
                    // GTK keeps the first display it opened.
                    if (gtk_is_initialized())
                        ADD_FAILURE() << "the toolkit was started before this program's display";
                    else if (shared().start(askedScreen())) Gtk::init_gtkmm_internals();
                    return;
                }
            }
            bool tried_ = false;
        };
        // The program's own session bus (withOwnSessionBus) starts before any
        // test, whichever file it belongs to: the session bus a process first
        // connects to is the one it keeps.
        struct Environment : ::testing::Environment {
            void SetUp() override {
                if (ownSessionBus()) startSessionBus();
            }
        };
        askingFiles().insert(where.file_name());
        // One display per program: files asking for different screens would
        // each get the first one's, which the second file's tests never meant.
        if (!askedScreen().empty() && askedScreen() != screen) {
            std::fprintf(stderr, "%s asks for a %s display, another file of this program for %s\n",
                         where.file_name(), screen.c_str(), askedScreen().c_str());
            std::abort();
        }
        static const bool added = [&screen] {
            askedScreen() = screen;
            ::testing::UnitTest::GetInstance()->listeners().Append(new Starter);
            ::testing::AddGlobalTestEnvironment(new Environment);
            return true;
        }();
        return added;
    }
    // Gives this program a session bus of its own as well (also at namespace
    // scope, before the first test). For programs whose tests stand in for a
    // desktop service under its well-known name, such as the session manager:
    // on the suite's shared bus the other programs of a parallel run would
    // reach that stand-in, or own the name first. The bus starts before the
    // toolkit, which connects to the session bus as the display opens; the
    // programs a test starts inherit it; it ends with the program.
    static bool withOwnSessionBus() {
        ownSessionBus() = true;
        return true;
    }
    bool up() const { return up_; }
    // The window manager's process (-1 when none runs).
    pid_t windowManager() const { return display_.windowManager(); }

    // Starts the display and the window manager and points GTK at them;
    // false when Xvfb or openbox is missing.
    bool start(const std::string& screen = "1920x1080x24") {
        if (ownSessionBus() && !startSessionBus()) return false;
        if (!display_.start(screen)) return false;
        setenv("DISPLAY", display_.name().c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        unsetenv("WAYLAND_DISPLAY");
        // GTK's in-process accessibility: every widget keeps its accessible
        // role and properties for the tests to read, and there is no
        // accessibility bus to wait for. ("none" would leave widgets without
        // any, and GTK's property checks would then find nothing to differ.)
        setenv("GTK_A11Y", "test", 0);
        up_ = gtk_init_check();
        return up_;
    }
    void stop() { display_.stop(); }
    const std::string& name() const { return display_.name(); }

    // Runs xdotool on this display ("mousemove 10 10"...).
    ProcessResult xdotool(const std::string& args) const {
        std::vector<std::string> words;
        std::string word;
        for (char ch : args + " ") {
            if (ch == ' ') {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word += ch;
            }
        }
        return display_.xdotool(words);
    }

private:
    static std::set<std::string>& askingFiles() {
        static std::set<std::string> files;
        return files;
    }
    static std::string& askedScreen() {
        static std::string screen;
        return screen;
    }
    static bool& ownSessionBus() {
        static bool asked = false;
        return asked;
    }
    // Never stopped from here: the toolkit's session bus connection ends the
    // process when the bus closes under it, so the daemon is left to end
    // with the program (PrivateBus's parent-death signal).
    static bool startSessionBus() {
        try {
            // Once per program, however often it is asked.
            static const auto* bus = new PrivateBus();
            setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
            return true;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the program's session bus: " << e.what();
            return false;
        }
    }

    PrivateDisplay display_;
    bool up_ = false;
};

}  // namespace orlen::test
