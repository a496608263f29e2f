// The pairing wizard in one process: a test copy of the remote host with the
// engine behind its siriRemote command, a phone client on a thread of its own,
// and the tests' BlueZ with 100 devices for the looks.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>

#include "ControlNetwork/ControlClient.hpp"
#include "OrlenApp/SiriRemote/SiriRemotePairing.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "RemoteHost/RemoteControl.hpp"
#include "SiriRemote/FakeBluez.hpp"
#include "support/BenchStats.hpp"
#include "support/QuietRemoteInput.hpp"
#include "support/RemoteHooks.hpp"
#include "Support/OrlenLiveWork.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {
template <class F>
auto whileLooping(F fn) {
    auto future = std::async(std::launch::async, std::move(fn));
    MainQueue::runUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 600);
    return future.get();
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "orlen-bench-siripairing";
    test::FakeBluez bluez;
    const std::string adapter = "/org/bluez/hci0";
    bluez.addAdapter(adapter, true);
    for (int i = 0; i < 100; ++i) {
        char path[64], address[32];
        std::snprintf(address, sizeof address, "A4:83:E7:10:%02X:%02X", i / 256, i % 256);
        std::snprintf(path, sizeof path, "%s/dev_A4_83_E7_10_%02X_%02X", adapter.c_str(), i / 256, i % 256);
        const std::string alias = i % 3 == 0 ? std::string(address) : "Device " + std::to_string(i) + " Keyboard";
        bluez.addDevice(path, adapter,
                        {{"Address", g_variant_new_string(address)}, {"Alias", g_variant_new_string(alias.c_str())},
                         {"Paired", g_variant_new_boolean(i % 2)}});
    }

    bench::QuietRemoteInput remote(root, "bench");
    auto& timeline = remote.timeline;
    auto& access = remote.access;
    auto& defaults = remote.defaults;
    auto& input = remote.input;
    BluetoothControl bluetooth(test::FakeBluez::busAddress());
    BluetoothPaneAutomation automation(bluetooth, {});
    SiriRemotePairing pairing({input, automation, access, timeline, {}, {}});
    if (!bluetooth.canDrive() || bluetooth.devices()->size() != 100) {
        std::fprintf(stderr, "bench: the fake BlueZ did not list 100 devices\n");
        return 1;
    }

    // One look a second while the person holds the buttons: the snapshot look
    // first, then looks that compare, propose and read the sighting.
    pairing.beginPair();
    std::vector<double> looks;
    for (int i = 0; i < 119; ++i) {
        const auto t0 = Steady::now();
        timeline->advance(1.0);
        looks.push_back(bench::elapsedMs(t0, Steady::now()));
        MainQueue::runFor(0.001);
    }
    if (pairing.stageName() != "holdButtons" || !pairing.paneSnapshot()) {
        std::fprintf(stderr, "bench: the wizard stopped looking\n");
        return 1;
    }
    pairing.cancel();

    RemoteControl::Environment env;
    env.support = root / "support";
    env.defaults = &defaults;
    env.clock = Clock::system();
    env.logFolder = root / "logs";
    env.loopbackOnly = true;
    env.testInstance = true;
    env.relayInTest = true;
    env.pairingLinkFile = root / "link";
    env.commands.visible = [] { return std::vector<Channel>{}; };
    env.commands.siriRemote = [&](const std::string& action, const std::string& op) { return pairing.remote(action, op); };
    env.commands.siriRemoteState = [&]() -> std::optional<ControlSiriRemoteState> { return pairing.wire(); };
    test::withoutPages(env.commands);
    NotificationCenter notifications;
    OrlenLiveWork liveWork;
    RemoteControl host(env, notifications, liveWork);
    host.start(nullptr);
    auto link = PairingLink::fromURL(AtomicFile::read(root / "link").value_or(""));
    if (!host.running() || !link) return 1;
    ControlClient phone(link->controlURL(), "5E6F7A8B-bench", "Bench", std::nullopt, link->fingerprint(), nullptr,
                        [clock = Clock::system()] { return clock->wall(); });
    whileLooping([&] { return phone.pair(link->code()).paired; });

    std::vector<double> commands, states;
    const bool answered = whileLooping([&] {
        for (int i = 0; i < 60; ++i) {
            // Even runs start a pairing with a fresh op, odd ones cancel it.
            char op[40];
            std::snprintf(op, sizeof op, "00000000-0000-4000-8000-%012d", i - i % 2);
            auto t0 = Steady::now();
            auto a = phone.send(ControlRequest::Command::SiriRemote{i % 2 ? "cancel" : "pair", op});
            commands.push_back(bench::elapsedMs(t0, Steady::now()));
            if (!a.siriRemote || !a.note) return false;
            t0 = Steady::now();
            auto s = phone.state();
            states.push_back(bench::elapsedMs(t0, Steady::now()));
            if (!s.siriRemote) return false;
        }
        return true;
    });
    if (!answered) {
        std::fprintf(stderr, "bench: an answer carried no wizard state\n");
        return 1;
    }
    std::printf("siri_command_answer_ms %.1f ms\n", bench::percentile(commands, 0.99));
    std::printf("limit_siri_command_answer_ms 260 ms\n");
    std::printf("peer_signed_state_read_ms %.1f ms\n", bench::percentile(states, 0.99));
    std::printf("siri_command_answer_p50_ms %.1f ms\n", bench::median(commands));
    std::printf("peer_signed_state_read_p50_ms %.1f ms\n", bench::median(states));
    std::printf("look_ms %.3f ms\n", bench::percentile(looks, 0.99));
    std::printf("limit_look_ms 5 ms\n");
    return 0;
}
