// A test copy of the remote host end to end: its pairing link lets the
// project's phone client pair over TLS on loopback, and the client's signed
// commands come back with their notes while remote.log records them.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "ChannelModel/ChannelCatalog.hpp"
#include "ChannelModel/ChannelState.hpp"
#include "ControlNetwork/ControlClient.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "RemoteHost/RemoteControl.hpp"
#include "RemoteHostVerify/RemoteHostVerify.hpp"
#include "support/RemoteHooks.hpp"
#include "support/WallNow.hpp"
#include "Support/OrlenLiveWork.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

// Runs `fn` on a thread of its own while the main loop turns.
template <class F>
auto whileLooping(F fn) {
    // The client's calls block, so they run on a thread of their own while this one keeps turning
    // the main loop. Waiting here without runUntil would leave work queued for the main thread
    // standing still until the calls ended. The zero-second wait_for only asks whether the result
    // is ready, and thirty seconds is the limit.
    auto future = std::async(std::launch::async, std::move(fn));
    EXPECT_TRUE(MainQueue::runUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30));
    // An exception thrown inside fn is kept in the future and thrown again here, so it fails the
    // test on the test's own thread.
    return future.get();
}

TEST(RemoteHost, TestCopyPairsAndCarriesOutCommands) {
    // The process id keeps two test programs running at once out of each other's folder; a folder
    // left under a reused id is removed first.
    const fs::path root = fs::temp_directory_path() / ("orlen-remote-host-" + std::to_string(::getpid()));
    fs::remove_all(root);
    Defaults defaults("host", root, Defaults::Mode::Memory);
    // Declared outside the inner block because the host gets a pointer to it and must be gone
    // first.
    ChannelState channels(std::nullopt, defaults);
    {
        RemoteControl::Environment env;
        env.support = root / "support";
        env.defaults = &defaults;
        env.logFolder = root / "logs";
        env.clock = Clock::system();  // the phone signs on real time
        // The map takes the place of the process environment, so no real variable has to be set.
        // The hooks below are assigned after apply, so their values are the ones the host gets.
        RemoteHostVerify::read({{"ORLEN_VERIFY_HEADLESS", "1"},
                                {RemoteHostVerify::relayVariable, "1"},
                                {RemoteHostVerify::pairingLinkFileVariable, (root / "link").string()}})
            .apply(env);
        // With one visible channel the answers are fixed: "x" matches nothing, and moving down
        // from Home can only land on this channel.
        env.commands.visible = [] { return std::vector<Channel>{ChannelCatalog::builtin()[0]}; };
        env.commands.settleSeconds = 0;
        // The television the big-screen offer sees now, named to the phone.
        std::atomic<bool> attached = false;
        // The flag is atomic because the phone's thread sets it while this hook may be called on
        // another.
        env.commands.bigScreenName = [&] { return attached ? std::optional<std::string>("SONY TV") : std::nullopt; };
        test::withoutPages(env.commands);
        NotificationCenter notifications;
        OrlenLiveWork liveWork;
        // Declared after the flag, the notification centre and the live work, so it is destroyed
        // before them.
        RemoteControl host(env, notifications, liveWork);
        host.start(&channels);
        ASSERT_TRUE(host.running()) << host.failure.get().value_or("");
        // Nothing waits for the file, so start has to have written the link by the time it
        // returns.
        auto link = PairingLink::fromURL(*AtomicFile::read(root / "link"));
        ASSERT_TRUE(link);

        ControlClient phone(link->controlURL(), "9A8B7C6D-phone", "Phone", std::nullopt, link->fingerprint(), nullptr, test::wallNow());
        const Channel first = ChannelCatalog::builtin()[0];
        auto answers = whileLooping([&] {
            // Pairing comes first, since the commands after it are signed by the paired phone.
            // Each push below fixes the index its answer is checked under.
            phone.pair(link->code());
            std::vector<ControlState> out;
            out.push_back(phone.send(ControlRequest::Command::OpenChannel{"x"}));
            out.push_back(phone.send(ControlRequest::Command::OpenSurface{"home"}));
            out.push_back(phone.send(ControlRequest::Command::Nav{"down"}));
            out.push_back(phone.send(ControlRequest::Command::Television{true}));
            out.push_back(phone.state());
            // Set between two state reads, so answer 4 has no big screen and answer 5 has one.
            attached = true;
            out.push_back(phone.state());
            return out;
        });
        ASSERT_EQ(answers.size(), 6u);
        EXPECT_EQ(answers[0].note, "no channel called x on this computer");
        EXPECT_EQ(answers[1].note, "showing Home");
        EXPECT_EQ(answers[2].note, "on " + first.name);
        EXPECT_FALSE(answers[3].note);
        EXPECT_EQ(answers[3].bigScreenOn, false);  // no television mode in this build
        EXPECT_EQ(answers[4].surface, "home");
        EXPECT_EQ(answers[4].mac, host.installationId());
        EXPECT_EQ(answers[4].bigScreen, std::nullopt);
        EXPECT_EQ(answers[5].bigScreen, "SONY TV");
        // Reading the state counts as a command too, so the last one is "state" and not the
        // television switch.
        EXPECT_EQ(host.commands().lastCommand(), "state");
        // Pending lines have to be on disk before the file is read below.
        host.log().flush();
    }
    std::ifstream in(root / "logs" / "remote.log");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(" accepted "), std::string::npos) << text.str();
    // The match stops at the opening bracket, so whatever the log puts inside the brackets does
    // not matter.
    EXPECT_NE(text.str().find(" did openChannel: no channel called x on this computer ("), std::string::npos);
    fs::remove_all(root);
}

}  // namespace
}  // namespace orlen
