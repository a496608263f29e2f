// bench_grant_route FIXTURE: FIXTURE is a folder root owns and no one else
// may write to (the route refuses a helper anywhere else); it holds the
// helper and a stub pkexec made here.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "PermissionKit/GrantRoute.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/RunningApps.hpp"
#include "support/BenchStats.hpp"
#include "support/LoopGaps.hpp"
#include "support/ProcessTableBench.hpp"

using namespace orlen;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_grant_route FIXTURE\n");
        return 2;
    }
    const fs::path fixture = argv[1];
    const auto helper = fixture / "libexec/orlen-player/orlen-access-helper";
    const auto pkexec = fixture / "pkexec";
    AtomicFile::write(helper, "#!/bin/sh\nexit 0\n", 0755);
    // A password typed after a moment; the route's own waiting is what is timed.
    AtomicFile::write(pkexec, "#!/bin/sh\nsleep 0.2\nexit 0\n", 0755);
    if (!qx::GrantRoute::safeInstall(helper)) {
        std::printf("start_ms NOT MEASURED (the fixture folder is not root's alone)\n");
        return 0;
    }

    qx::GrantRoute route(qx::GrantRoute::Family::pointer(), {pkexec, helper}, [] { return true; }, {});
    std::vector<double> starts;
    double gap = 0;
    for (int i = 0; i < 20; ++i) {
        bench::LoopGaps gaps;
        MainQueue::runUntil([] { return false; }, 0.01);  // the probe's first turns
        gaps.reset();
        const auto t0 = std::chrono::steady_clock::now();
        route.start(qx::GrantRoute::Verb::install);
        const auto t1 = std::chrono::steady_clock::now();
        MainQueue::runUntil([&] { return !route.running(); }, 30);
        starts.push_back(bench::elapsedMs(t0, t1));
        gap = std::max(gap, gaps.largestMs());
        if (route.state.get() != qx::GrantRoute::State::granted) {
            std::fprintf(stderr, "the stub run did not end granted\n");
            return 1;
        }
    }
    // The same loop with nothing running, for as long as a run takes: the
    // machine's own pauses of a main loop.
    double idleGap = 0;
    for (int i = 0; i < 20; ++i) {
        bench::LoopGaps gaps;
        MainQueue::runUntil([] { return false; }, 0.01);
        gaps.reset();
        MainQueue::runUntil([] { return false; }, 0.25);
        idleGap = std::max(idleGap, gaps.largestMs());
    }
    std::printf("start_ms %.3f ms\n", bench::median(starts));
    std::printf("start_ms_p99 %.3f ms\n", bench::percentile(starts, 0.99));
    std::printf("start_ms_limit 2 ms\n");
    bench::printGap("main_loop_gap_ms", gap, idleGap, 5);

    const auto sleepers = bench::fillProcessTable(500);
    const RunningApps apps(static_cast<unsigned>(::getuid()));
    std::vector<double> scans;
    for (int i = 0; i < 30; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto found = apps.list("org.gnome.Settings");
        scans.push_back(bench::elapsedMs(t0, std::chrono::steady_clock::now()));
        (void)found;
    }
    std::vector<double> ps;
    for (int i = 0; i < 10; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system("ps -e >/dev/null") != 0) break;
        ps.push_back(bench::elapsedMs(t0, std::chrono::steady_clock::now()));
    }
    const auto count = ProcessTable::ids();
    bench::endSleepers(sleepers);
    std::printf("proc_scan_processes %zu processes\n", count ? count->size() : 0);
    std::printf("proc_scan_ms %.3f ms\n", bench::median(scans));
    std::printf("proc_scan_ms_limit 10 ms\n");
    if (ps.empty())
        std::printf("ps_e_ms NOT MEASURED (ps failed)\n");
    else
        std::printf("ps_e_ms %.3f ms\n", bench::median(ps));
    return 0;
}
