// The self-test's third group: process records and pid waits. A zombie is
// gone, a reused pid (another start time) is another process, a pid that
// does not exist has ended, and this running process is neither.
#include <chrono>

#include "Platform/Process.hpp"
#include "Platform/ProcessStart.hpp"
#include "QXUSwapHelper/ProcRecord.hpp"
#include "QXUSwapHelper/RunningCopies.hpp"
#include "QXUSwapSelftest/SelfTest.hpp"

namespace qx {

namespace {

// Runs `wait` and answers (its answer, the seconds it took).
template <typename Wait>
std::pair<bool, double> timed(Wait wait) {
    const auto begun = std::chrono::steady_clock::now();
    const bool answer = wait();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begun;
    return {answer, took.count()};
}

// A pid no process has: above the kernel's largest pid.
constexpr std::int32_t kNoSuchPid = 99999999;

}  // namespace

void SelfTest::processScenarios() {
    const std::int32_t self = orlen::Process::id();
    const std::string nothing = scratch("Nothing");

    // C1: a child left unreaped is a zombie: it runs from nothing and is gone.
    if (const int zombie = start({"/usr/bin/true"}); zombie < 0) {
        fail("NOT MEASURED: could not start a child to leave as a zombie");
    } else {
        pause(0.3);
        if (runningFrom(run_, nothing)) fail("decoy: a zombie process read as running from a bundle");
        auto [gone, took] = timed([&] { return waitGone(run_, zombie, std::nullopt, 3); });
        if (!gone || took > 2) fail("decoy: a zombie target held the pid wait");
        orlen::ProcessStart::waitForExit(zombie);
    }

    // C2: this process under another start time is another process.
    if (auto own = procRecord(self, run_); !own || !own->exists) {
        fail("NOT MEASURED: this process's own start time could not be read");
    } else {
        ProcStart earlier = own->start;
        earlier.sec = earlier.sec >= 7 ? earlier.sec - 7 : 0;
        auto [gone, took] = timed([&] { return waitGone(run_, self, earlier, 2); });
        if (!gone || took >= 2) fail("decoy: a reused pid (another start time) held the pid wait");
        if (waitGone(run_, self, own->start, 0.5))
            fail("control: this running process, with its own start time, read as gone");
        waited(0.5);
    }

    // C3: a pid that does not exist has ended; this process has not.
    if (!waitGone(run_, kNoSuchPid, std::nullopt, 1)) fail("control: a pid that does not exist read as running");
    if (waitGone(run_, self, std::nullopt, 0.5)) fail("decoy: this running process read as gone");
    waited(0.5);
}

}  // namespace qx
