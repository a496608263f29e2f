// Quit and launch again at once, ten times over, as a person who closes the
// program and opens it straight back does: every launch that meets the copy
// still ending waits for its end, so there is one copy at the end and every
// launch serves on the control port the phone knows.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gio/gio.h>

#include "Platform/MainQueue.hpp"
#include "Platform/RunningInstance.hpp"
#include "support/ListeningSockets.hpp"
#include "support/ProgramDisplay.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

ORLEN_TEST_FILE_DRAWS();

namespace orlen {
namespace {

namespace fs = std::filesystem;

// The control port a run's log names, 0 when it names none.
int controlPortOf(const std::string& log) {
    static const std::regex line("RemoteControl: control port ([0-9]+)");
    std::smatch m;
    return std::regex_search(log, m, line) ? std::stoi(m[1].str()) : 0;
}

// A loopback port nothing listens on just now.
int freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

TEST(QuitAndRelaunch, TenTimesOverLeavesOneCopyOnTheKnownPort) {
    ASSERT_TRUE(fs::exists(test::playerBinary())) << "the program is not built";
    const fs::path folder = test::freshFolder("relaunch");
    auto env = test::instanceEnv(folder);
    env["ORLEN_VERIFY_MAXLIFE"] = "170";
    // The port a paired phone knows: the one the user's copy keeps (a test
    // instance keeps none of its own, so it is given one).
    const int known = freeLoopbackPort();
    ASSERT_GT(known, 0);
    test::writeInstancePreferences(folder, R"({"orlen.remote.port": )" + std::to_string(known) + "}");
    const fs::path home = folder / "home";
    constexpr int rounds = 10;
    std::vector<test::ProcessResult> results(rounds + 1);
    std::vector<std::thread> runs;
    std::vector<pid_t> pids;

    // Each launch counts as started once it listens (the control server and
    // the library server).
    auto startedCopy = [&](pid_t* started) {
        return MainQueue::runUntil(
            [&] {
                for (pid_t pid : test::playersWithHome(home)) {
                    if (std::find(pids.begin(), pids.end(), pid) != pids.end()) continue;
                    if (test::listeningSocketsOf(pid).size() >= 2) {
                        *started = pid;
                        return true;
                    }
                }
                return false;
            },
            test::waitCeiling);
    };
    // A launch that never serves ends the rounds; every copy left is then
    // stopped so the runs' own logs show what each launch met.
    int unserved = -1;
    for (int round = 0; round <= rounds; ++round) {
        runs.emplace_back([&, round] { results[round] = test::run({test::playerBinary().string()}, env, 175); });
        pid_t pid = 0;
        if (!startedCopy(&pid)) {
            unserved = round;
            break;
        }
        if (!pids.empty()) {
            // The copy before it had ended by then.
            EXPECT_EQ(kill(pids.back(), 0), -1) << "launch " << round << " started beside the copy before it";
        }
        pids.push_back(pid);
        EXPECT_EQ(test::playersWithHome(home).size(), 1u) << "after launch " << round;
        // Quit, and the next launch at once.
        if (round < rounds) {
            EXPECT_EQ(kill(pid, SIGTERM), 0);
        }
    }
    if (unserved >= 0) {
        for (pid_t pid : test::playersWithHome(home)) kill(-pid, SIGKILL);
        for (auto& run : runs) run.join();
        std::string logs;
        for (int round = std::max(0, unserved - 1); round <= unserved; ++round)
            logs += "--- launch " + std::to_string(round) + " (status " + std::to_string(results[round].status) +
                    ")\n" + results[round].err;
        FAIL() << "launch " << unserved << " never served\n" << logs;
    }
    ASSERT_EQ(kill(pids.back(), SIGTERM), 0);
    for (auto& run : runs) run.join();

    std::set<int> ports;
    for (int round = 0; round <= rounds; ++round) {
        EXPECT_FALSE(results[round].timedOut) << "launch " << round;
        EXPECT_EQ(results[round].status, 0) << "launch " << round << "\n" << results[round].err;
        ports.insert(controlPortOf(results[round].err));
    }
    EXPECT_EQ(ports, std::set<int>{known}) << "the launches served on " << ports.size() << " control ports";
}

// The bus can still name a copy whose process has just ended (the bus has not
// yet read its end): a launch that finds no copy by the locks is handed to it
// all the same, and would be lost. This test is that copy: it owns the
// instance's bus name and holds no lock, and lets go of the name when the
// hand-over reaches it. The launch reads the locks again once it has handed
// itself over, finds no copy serving, and starts afresh as the only copy.
TEST(QuitAndRelaunch, AHandOverToACopyThatHasEndedStartsAgain) {
    ASSERT_TRUE(fs::exists(test::playerBinary())) << "the program is not built";
    const fs::path folder = test::freshFolder("handover");
    auto env = test::instanceEnv(folder);
    env["ORLEN_VERIFY_MAXLIFE"] = "110";
    const fs::path home = folder / "home";
    const std::string id = RunningInstance::applicationID(true, (folder / "support").string(), 0);

    GApplication* copy = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    bool handed = false;
    g_signal_connect(copy, "activate", G_CALLBACK(+[](GApplication*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                     &handed);
    GError* error = nullptr;
    ASSERT_TRUE(g_application_register(copy, nullptr, &error)) << (error ? error->message : "");
    ASSERT_FALSE(g_application_get_is_remote(copy));

    test::ProcessResult result;
    std::thread launch([&] { result = test::run({test::playerBinary().string()}, env, 115); });
    const bool reached = MainQueue::runUntil([&] { return handed; }, test::waitCeiling);
    // The copy's end reaches the bus: its name goes.
    g_object_unref(copy);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    auto named = [&] {
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", id.c_str()),
                                                      G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        gboolean owned = TRUE;
        if (reply) {
            g_variant_get(reply, "(b)", &owned);
            g_variant_unref(reply);
        }
        return owned == TRUE;
    };
    const bool released = MainQueue::runUntil([&] { return !named(); }, test::waitCeiling);
    g_object_unref(bus);

    pid_t served = 0;
    const bool serves = reached && MainQueue::runUntil(
                                       [&] {
                                           for (pid_t pid : test::playersWithHome(home))
                                               if (test::listeningSocketsOf(pid).size() >= 2) {
                                                   served = pid;
                                                   return true;
                                               }
                                           return false;
                                       },
                                       test::waitCeiling);
    for (pid_t pid : test::playersWithHome(home)) kill(pid, serves ? SIGTERM : SIGKILL);
    launch.join();
    ASSERT_TRUE(reached) << "the launch never handed itself over\n" << result.err;
    ASSERT_TRUE(released) << "the bus still names the copy";
    ASSERT_TRUE(serves) << "the launch handed to a copy that had ended never served\n" << result.err;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("ORLEN_LAUNCH: the copy this launch was handed to has begun to quit; starting again"),
              std::string::npos)
        << result.err;
}

}  // namespace
}  // namespace orlen
