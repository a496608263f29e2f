// The real player as a test copy: its pairing link (0600) lets the project's
// phone client pair over TLS on loopback, its commands answer with their notes,
// and its remote.log records them.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "ControlNetwork/ControlClient.hpp"
#include "MediaControl/PairingLink.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/RunningInstance.hpp"
#include "support/TestEnv.hpp"
#include "support/LoopWaits.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/WmDisplay.hpp"
#include "support/WallNow.hpp"
#include "webharness/WebHarness.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;

// The real player as a test copy on the private display, with its pairing
// link and the phone client paired over it.
// A program of the system by its name, found along PATH (test::run takes a path).
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (fs::exists(fs::path(dir) / name)) return (fs::path(dir) / name).string();
    return name;
}

struct RunningCopy {
    fs::path folder;
    std::map<std::string, std::optional<std::string>> env;
    std::future<test::ProcessResult> player;
    std::optional<PairingLink> link;

    // `ownBus`: on a session bus of its own; else on the test's, where a second
    // launch finds it.
    RunningCopy(const std::string& name, bool ownBus) : folder(test::freshFolder(name)), env(test::instanceEnv(folder)) {
        const fs::path linkFile = folder / "link";
        env["ORLEN_VERIFY_RELAY"] = "1";
        env["ORLEN_VERIFY_PAIRING_LINK_FILE"] = linkFile.string();
        // Ended by stop() once the phone has its answers; the life limit only
        // ends a copy that did not take the signal.
        env["ORLEN_VERIFY_MAXLIFE"] = "90";
        std::vector<std::string> argv = ownBus ? test::privateSessionBus() : std::vector<std::string>{};
        argv.push_back(test::playerBinary().string());
        player = std::async(std::launch::async, [argv, e = env] { return test::run(argv, e, 120); });
        std::optional<std::string> text;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             std::chrono::steady_clock::now() < until && !text;) {
            text = AtomicFile::read(linkFile);
            if (!text) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // another process: polled
        }
        if (!text) return;
        EXPECT_EQ((fs::status(linkFile).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
        link = PairingLink::fromURL(*text);
    }

    // The program's own id, from the first line of its timing log ("... pid=N ...").
    pid_t pid() const {
        std::ifstream timing(folder / "home/.local/share/Orlen/quickplayer.log");
        std::string first;
        std::getline(timing, first);
        auto at = first.find(" pid=");
        if (at == std::string::npos) return 0;
        return static_cast<pid_t>(std::strtol(first.c_str() + at + 5, nullptr, 10));
    }

    // Ends the copy as the desktop would; its result.
    test::ProcessResult stop() {
        const pid_t id = pid();
        EXPECT_GT(id, 0) << "no pid in the timing log";
        if (id > 0) {
            EXPECT_EQ(kill(id, SIGTERM), 0);
        }
        auto result = player.get();
        EXPECT_FALSE(result.timedOut);
        EXPECT_NE(result.err.find("ORLEN_QUIT: SIGTERM received"), std::string::npos) << result.err;
        return result;
    }

    std::string remoteLog() const {
        std::ifstream in(folder / "home/.local/state/Orlen Player/Logs/remote.log");
        std::stringstream log;
        log << in.rdbuf();
        return log.str();
    }
};

TEST(PlayerRemote, TestCopyPairsAndAnswers) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no private display";
    RunningCopy copy("player-remote", true);
    ASSERT_TRUE(copy.link) << "no pairing link was written";
    const PairingLink& link = *copy.link;
    EXPECT_TRUE(link.controlURL().starts_with("https://127.0.0.1:")) << link.controlURL();

    ControlClient phone(link.controlURL(), "1A2B3C4D-phone", "Phone", std::nullopt, link.fingerprint(), nullptr, test::wallNow());
    EXPECT_TRUE(phone.pair(link.code()).paired);
    EXPECT_EQ(phone.send(ControlRequest::Command::OpenChannel{"x"}).note, "no channel called x on this computer");
    EXPECT_EQ(phone.send(ControlRequest::Command::OpenSurface{"home"}).note, "showing Home");
    // The test display's one screen shows the main window, so it is the
    // computer's own: television mode has no other screen to take the window
    // to, and the answer says so by bigScreenOn alone.
    ControlState tv = phone.send(ControlRequest::Command::Television{true});
    EXPECT_FALSE(tv.note) << *tv.note;
    EXPECT_EQ(tv.bigScreenOn, false);
    tv = phone.send(ControlRequest::Command::Television{false});
    EXPECT_FALSE(tv.note) << *tv.note;
    EXPECT_EQ(tv.bigScreenOn, false);
    ControlState s = phone.state();
    EXPECT_EQ(s.surface, "home");
    EXPECT_TRUE(s.channels.has_value());

    auto result = copy.stop();
    const std::string log = copy.remoteLog();
    EXPECT_NE(log.find(" accepted "), std::string::npos) << log << result.err;
    EXPECT_NE(log.find(" did openChannel: no channel called x on this computer ("), std::string::npos);
    EXPECT_NE(result.err.find("RemoteControl: control port "), std::string::npos);
}

// The phone's play/pause, skips and the Apple TV remote's select reach the
// Quick Player a second launch opened in the running copy, and the state
// names it; the desktop's media keys (Now Playing on the session bus) and the
// Play menu (the application's exported menu action) reach it too, through
// the same command path, as the phone reads back.
TEST(PlayerRemote, ThePhoneDrivesTheQuickPlayerOnScreen) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no private display";
    RunningCopy copy("player-remote-quick", false);
    ASSERT_TRUE(copy.link) << "no pairing link was written";
    ControlClient phone(copy.link->controlURL(), "1A2B3C4D-phone", "Phone", std::nullopt, copy.link->fingerprint(), nullptr, test::wallNow());
    ASSERT_TRUE(phone.pair(copy.link->code()).paired);
    EXPECT_EQ(phone.state().surface, "home");
    EXPECT_EQ(phone.send(ControlRequest::Command::PlayPause{}).note,
              "no channel is open on the computer, so play/pause had nothing to press");

    const fs::path clip = webharness::mediaDir() / "clip.webm";
    auto handed = test::run({test::playerBinary().string(), clip.string()}, copy.env, 30);
    EXPECT_EQ(handed.status, 0) << handed.err;

    ControlState s;
    auto until = [&](const std::function<bool(const ControlState&)>& done) {
        return test::pollFor([&] {
            s = phone.state();
            return done(s);
        });
    };
    ASSERT_TRUE(until([](const ControlState& a) { return a.surface == "quickPlayer" && a.paused == false && a.t > 0.5; }))
        << s.surface.value_or("no surface");
    EXPECT_EQ(s.title, "clip");
    EXPECT_FALSE(s.channel);

    ControlState paused = phone.send(ControlRequest::Command::PlayPause{});
    EXPECT_FALSE(paused.note) << *paused.note;
    ASSERT_TRUE(until([](const ControlState& a) { return a.paused == true; }));
    const double at = s.t.value_or(0);
    ASSERT_TRUE(phone.send(ControlRequest::Command::Seek{30}).t);
    ASSERT_TRUE(until([at](const ControlState& a) { return a.t && *a.t > at + 20; })) << s.t.value_or(-1);
    EXPECT_EQ(s.paused, true);
    ASSERT_TRUE(until([](const ControlState&) { return true; }));
    const double later = s.t.value_or(0);
    EXPECT_EQ(phone.send(ControlRequest::Command::Nav{"left"}).note, "skipped back 10 s");
    ASSERT_TRUE(until([later](const ControlState& a) { return a.t && *a.t < later - 5; })) << s.t.value_or(-1);
    EXPECT_EQ(phone.send(ControlRequest::Command::Nav{"select"}).note, "play/pause");
    ASSERT_TRUE(until([](const ControlState& a) { return a.paused == false; }));

    // The media keys, as the desktop sends them.
    const std::string mpris = "orlen_player.instance" + std::to_string(copy.pid());
    auto mediaKey = [&](const char* verb) {
        auto sent = test::run({onPath("playerctl"), "-p", mpris, verb}, copy.env, 30);
        EXPECT_EQ(sent.status, 0) << verb << ": " << sent.err;
    };
    mediaKey("play-pause");
    ASSERT_TRUE(until([](const ControlState& a) { return a.paused == true; }));
    mediaKey("play");
    ASSERT_TRUE(until([](const ControlState& a) { return a.paused == false; }));
    // The Play menu's "Back 10 Seconds", as choosing it activates it.
    const std::string app = RunningInstance::applicationID(true, copy.env.at("ORLEN_SUPPORT_DIR"), copy.pid());
    ASSERT_TRUE(until([](const ControlState&) { return true; }));
    const double before = s.t.value_or(0);
    auto chosen = test::run({onPath("gdbus"), "call", "--session", "--dest", app, "--object-path",
                             RunningInstance::objectPath(app), "--method", "org.gtk.Actions.Activate", "menu",
                             "[<'tile:backShort'>]", "{}"},
                            copy.env, 30);
    EXPECT_EQ(chosen.status, 0) << chosen.err;
    ASSERT_TRUE(until([before](const ControlState& a) { return a.t && *a.t < before - 5; })) << s.t.value_or(-1);
    EXPECT_EQ(s.surface, "quickPlayer");

    copy.stop();
    const std::string log = copy.remoteLog();
    EXPECT_NE(log.find(" did playPause: ok ("), std::string::npos) << log;
    EXPECT_NE(log.find(" did nav: play/pause ("), std::string::npos) << log;
}

}  // namespace
}  // namespace orlen
