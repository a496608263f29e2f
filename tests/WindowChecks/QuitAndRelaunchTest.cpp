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

#include "Platform/MainQueue.hpp"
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
    for (int round = 0; round <= rounds; ++round) {
        runs.emplace_back([&, round] { results[round] = test::run({test::playerBinary().string()}, env, 175); });
        pid_t pid = 0;
        ASSERT_TRUE(startedCopy(&pid)) << "launch " << round << " never served";
        if (!pids.empty()) {
            // The copy before it had ended by then.
            EXPECT_EQ(kill(pids.back(), 0), -1) << "launch " << round << " started beside the copy before it";
        }
        pids.push_back(pid);
        EXPECT_EQ(test::playersWithHome(home).size(), 1u) << "after launch " << round;
        // Quit, and the next launch at once.
        if (round < rounds) {
            ASSERT_EQ(kill(pid, SIGTERM), 0);
        }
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

}  // namespace
}  // namespace orlen
