// The real player as a test copy: its pairing link (0600) lets the project's
// phone client pair over TLS on loopback, its commands answer with their notes,
// and its remote.log records them.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "ControlNetwork/ControlClient.hpp"
#include "MediaControl/PairingLink.hpp"
#include "Platform/AtomicFile.hpp"
#include "support/TestEnv.hpp"
#include "support/WmDisplay.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

TEST(PlayerRemote, TestCopyPairsAndAnswers) {
    if (!test::WmDisplay::shared().up()) GTEST_SKIP() << "no private display";
    const fs::path folder = test::freshFolder("player-remote");
    const fs::path linkFile = folder / "link";
    auto env = test::instanceEnv(folder);
    env["ORLEN_VERIFY_RELAY"] = "1";
    env["ORLEN_VERIFY_PAIRING_LINK_FILE"] = linkFile.string();
    // Ended below once the phone has its answers; the life limit only ends
    // a copy that did not take the signal.
    env["ORLEN_VERIFY_MAXLIFE"] = "45";
    std::vector<std::string> argv = test::privateSessionBus();
    argv.push_back(test::playerBinary().string());
    auto player = std::async(std::launch::async, [argv, env] { return test::run(argv, env, 60); });

    std::optional<std::string> text;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::chrono::steady_clock::now() < until && !text;) {
        text = AtomicFile::read(linkFile);
        if (!text) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // another process: polled
    }
    ASSERT_TRUE(text) << "no pairing link was written";
    EXPECT_EQ((fs::status(linkFile).permissions() & fs::perms::all), fs::perms::owner_read | fs::perms::owner_write);
    auto link = PairingLink::fromURL(*text);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->controlURL().starts_with("https://127.0.0.1:")) << link->controlURL();

    ControlClient phone(link->controlURL(), "1A2B3C4D-phone", "Phone", std::nullopt, link->fingerprint());
    EXPECT_TRUE(phone.pair(link->code()).paired);
    EXPECT_EQ(phone.send(ControlRequest::Command::OpenChannel{"x"}).note, "no channel called x on this computer");
    EXPECT_EQ(phone.send(ControlRequest::Command::OpenSurface{"home"}).note, "showing Home");
    // The test display's one screen is not a computer's own panel, so
    // television mode takes the window there, and gives it back.
    ControlState tv = phone.send(ControlRequest::Command::Television{true});
    EXPECT_FALSE(tv.note) << *tv.note;
    EXPECT_EQ(tv.bigScreenOn, true);
    tv = phone.send(ControlRequest::Command::Television{false});
    EXPECT_FALSE(tv.note) << *tv.note;
    EXPECT_EQ(tv.bigScreenOn, false);
    ControlState s = phone.state();
    EXPECT_EQ(s.surface, "home");
    EXPECT_TRUE(s.channels.has_value());

    // The program's own id, from the first line of its timing log ("... pid=N ...").
    std::ifstream timing(folder / "home/.local/share/Orlen/quickplayer.log");
    std::string first;
    std::getline(timing, first);
    auto at = first.find(" pid=");
    ASSERT_NE(at, std::string::npos) << first;
    const pid_t pid = static_cast<pid_t>(std::strtol(first.c_str() + at + 5, nullptr, 10));
    ASSERT_GT(pid, 0) << first;
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    auto result = player.get();
    EXPECT_FALSE(result.timedOut);
    EXPECT_NE(result.err.find("ORLEN_QUIT: SIGTERM received"), std::string::npos) << result.err;
    std::ifstream in(folder / "home/.local/state/Orlen Player/Logs/remote.log");
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_NE(log.str().find(" accepted "), std::string::npos) << log.str() << result.err;
    EXPECT_NE(log.str().find(" did openChannel: no channel called x on this computer ("), std::string::npos);
    EXPECT_NE(result.err.find("RemoteControl: control port "), std::string::npos);
}

}  // namespace
}  // namespace orlen
