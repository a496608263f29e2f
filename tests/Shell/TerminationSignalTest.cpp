#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sstream>
#include <thread>

#include "Platform/Log.hpp"
#include "Platform/MainQueue.hpp"
#include "Shell/TerminationSignal.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"
#include "support/Waits.hpp"

namespace orlen {
namespace {

TEST(TerminationSignal, ProbeLineIsSecondsThenStep) {
    EXPECT_EQ(TerminationSignal::probeLine(1765650000.25, "SIGTERM received"), "1765650000.25 SIGTERM received\n");
    EXPECT_EQ(TerminationSignal::probeLine(1765650000, "terminating"), "1765650000.0 terminating\n");
}

// This process receives one SIGTERM: the second install changes nothing, the
// signal is handled once, the target hears of it at once on the watcher
// thread (the main loop not turned meanwhile), and the quit reaches the
// target on the main loop.
// (The 10 s ceiling would end this process; the test is over long before.)
TEST(TerminationSignal, InstallTwiceHandlesOneSignalOnce) {
    std::vector<std::string> lines;
    Log::setSink([](std::string_view l, void* self) { static_cast<std::vector<std::string>*>(self)->emplace_back(l); },
                 &lines);
    int terminates = 0, aborts = 0;
    TerminationSignal::Target target;
    target.modalTitle = []() -> std::optional<std::string> { return "Quit?"; };
    target.abortModal = [&] { ++aborts; };
    target.terminate = [&] { ++terminates; };
    std::mutex heardLock;
    std::condition_variable heardChanged;
    int heard = 0;
    bool heardOnMainThread = false;
    const auto mainThread = std::this_thread::get_id();
    target.received = [&] {
        std::lock_guard held(heardLock);
        ++heard;
        heardOnMainThread = std::this_thread::get_id() == mainThread;
        heardChanged.notify_all();
    };
    TerminationSignal::install(target);
    TerminationSignal::install(target);
    ASSERT_TRUE(TerminationSignal::installed());
    struct sigaction current {};
    sigaction(SIGTERM, nullptr, &current);
    EXPECT_NE(current.sa_handler, SIG_IGN) << "ignored signals are inherited by child processes";
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGTERM)) << "a blocked SIGTERM is inherited by child processes";

    // A child process (WebKit's) starts with SIGTERM neither ignored nor blocked.
    auto child = test::run({"/bin/sh", "-c", "grep -E '^Sig(Ign|Blk):' /proc/self/status"});
    ASSERT_EQ(child.status, 0) << child.err;
    std::istringstream in(child.out);
    int fields = 0;
    for (std::string line; std::getline(in, line); ++fields) {
        unsigned long long bits = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
        EXPECT_EQ(bits & (1ull << (SIGTERM - 1)), 0u) << line;
    }
    EXPECT_EQ(fields, 2);

    raise(SIGTERM);
    {
        // Without a turn of the main loop: what a busy main loop would do.
        std::unique_lock held(heardLock);
        EXPECT_TRUE(heardChanged.wait_for(held, std::chrono::duration<double>(test::waitCeiling),
                                          [&] { return heard > 0; }))
            << "the signal's arrival was not told before the main loop turned";
        EXPECT_FALSE(heardOnMainThread);
        EXPECT_EQ(terminates, 0);
    }
    EXPECT_TRUE(MainQueue::runUntil([&] { return terminates > 0; }, test::waitCeiling));
    ASSERT_TRUE(test::drainPosted());
    Log::setSink(nullptr, nullptr);
    EXPECT_EQ(terminates, 1);
    EXPECT_EQ(aborts, 1);
    EXPECT_EQ(heard, 1);
    auto count = [&](const std::string& needle) {
        return std::count_if(lines.begin(), lines.end(), [&](auto& l) { return l.find(needle) != std::string::npos; });
    };
    EXPECT_EQ(count("ORLEN_QUIT: SIGTERM received"), 1);
    EXPECT_EQ(count("ORLEN_QUIT: closing the open dialog \"Quit?\" first"), 1);
}

}  // namespace
}  // namespace orlen
