#pragma once
// A PulseAudio server of a test's own, in a folder of its own.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/AtomicFile.hpp"
#include "Platform/MainQueue.hpp"
#include "support/TestEnv.hpp"

namespace orlen {

namespace test {
// The name the tests' television gives its screen and its sound sink.
inline constexpr const char* kTv = "SONY TV  *30";
}  // namespace test

// A PulseAudio server in a folder of its own, stopped with the fixture.
class PulseServer {
public:
    PulseServer() : folder_(test::freshFolder("pulse")) {
        std::filesystem::create_directories(folder_ / "run");
        socket_ = (folder_ / "native").string();
        auto started = pulse({"pulseaudio", "-D", "-n", "--exit-idle-time=-1", "--disable-shm=yes", "-F", "/dev/null",
                              "--log-target=file:" + (folder_ / "log").string(),
                              "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_});
        EXPECT_EQ(started.status, 0) << started.err << AtomicFile::read(folder_ / "log").value_or("");
        ready_ = MainQueue::runUntil([&] { return pulse({"pactl", "info"}).status == 0; }, 30);
        EXPECT_TRUE(ready_) << "the test's sound server did not answer";
    }
    ~PulseServer() { pulse({"pactl", "exit"}); }

    std::string server() const { return "unix:" + socket_; }
    test::ProcessResult pulse(std::vector<std::string> argv) const {
        argv.insert(argv.begin(), "/usr/bin/env");
        // Off the session bus (and the display, through which D-Bus finds one):
        // a sound server there takes the bus's one "org.PulseAudio1" name, and a
        // second test's server would refuse to start beside it.
        return test::run(argv, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (folder_ / "no-bus").string()},
                                {"DISPLAY", std::nullopt},
                                {"WAYLAND_DISPLAY", std::nullopt},
                                {"PULSE_SERVER", server()},
                                {"XDG_RUNTIME_DIR", (folder_ / "run").string()},
                                {"HOME", folder_.string()},
                                {"PULSE_RUNTIME_PATH", (folder_ / "run").string()}},
                         30);
    }
    void sink(const std::string& name, const std::string& properties) const {
        auto made = pulse({"pactl", "load-module", "module-null-sink", "sink_name=" + name,
                           "sink_properties='" + properties + "'"});
        ASSERT_EQ(made.status, 0) << made.err;
    }
    std::string defaultSink() const {
        auto out = pulse({"pactl", "get-default-sink"}).out;
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }
    void setDefault(const std::string& name) const { ASSERT_EQ(pulse({"pactl", "set-default-sink", name}).status, 0); }

private:
    std::filesystem::path folder_;
    std::string socket_;
    bool ready_ = false;
};

}  // namespace orlen
