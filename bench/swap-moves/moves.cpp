// bench_swap_moves [EXCHANGES] [SWAPS]: first trades two real install trees
// EXCHANGES times with the exchange the swap makes (Folder::move, one
// renameat2) while a thread looks at the installed name as fast as it can,
// counting the looks that found it missing (name_missing_probes); then the
// same with two plain renames and a third to put the aside copy back, the
// way an update without the exchange would go (control_missing_probes).
// Then, with at least 300 processes in the table (a pid namespace of its own
// as root, "moves_own_table 1 flag"), runs SWAPS whole swaps
// (swapOpDetailed) and times the start of the final scan to the exchange
// (final_scan_to_exchange_ms, from the hook before the checks to the hook
// after the move) beside one /proc pass (proc_pass_ms), and the time the
// swap gate is held (gate_held_ms, from the same start to the swap's return,
// when its holder lets go). Prints "<figure> <value> <unit>".
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/BenchStats.hpp"
#include "support/ProcessTableBench.hpp"
#include "QXUSwap/BundleIdentity.hpp"
#include "QXUSwapHelper/SwapMoves.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using orlen::bench::elapsedMs;
using orlen::bench::median;
using orlen::bench::percentile;

namespace {

// An install folder of build `build` with a program and a few hundred files.
void makeTree(const fs::path& bundle, const std::string& build) {
    fs::create_directories(bundle / "bin");
    fs::create_directories(bundle / "share/orlen-player");
    qx::BundleIdentity identity{"com.example.t", "Bench", "1.0", build};
    std::ofstream(bundle / qx::BundleIdentity::kRelativePath) << identity.json();
    fs::copy_file("/usr/bin/true", bundle / "bin/orlen-player");
    for (int i = 0; i < 300; ++i) std::ofstream(bundle / "share" / ("file-" + std::to_string(i))) << build << i;
}

struct Probes {
    long looks = 0;
    long missing = 0;
};

// Trades T.app and .T.app.incoming `rounds` times, one exchange each or the
// three plain renames, while a thread looks at T.app; what it saw.
Probes tradeWhileLooking(const qx::Folder& folder, int rounds, bool exchange) {
    std::atomic<bool> stop{false};
    std::atomic<bool> looking{false};
    Probes seen;
    std::thread looker([&] {
        struct stat st {};
        looking = true;
        while (!stop.load(std::memory_order_relaxed)) {
            ++seen.looks;
            if (::fstatat(folder.fd(), "T.app", &st, AT_SYMLINK_NOFOLLOW) != 0) ++seen.missing;
        }
    });
    while (!looking) std::this_thread::yield();
    const int dir = folder.fd();
    for (int i = 0; i < rounds; ++i) {
        if (exchange) {
            if (folder.move(".T.app.incoming", "T.app", qx::Folder::Move::exchange).first != 0) std::abort();
        } else {
            ::renameat(dir, "T.app", dir, ".T.app.aside");
            ::renameat(dir, ".T.app.incoming", dir, "T.app");
            ::renameat(dir, ".T.app.aside", dir, ".T.app.incoming");
        }
    }
    stop = true;
    looker.join();
    return seen;
}

// Whole swaps over the table as it is; prints their figures.
void swapFigures(const fs::path& top, int swaps, bool ownTable) {
    const auto sleepers = orlen::bench::fillProcessTable(300);
    qx::SwapRun run({}, qx::Seal({}), qx::RehearsalSwitches{}, std::nullopt);
    run.hooks.lockFolders = std::make_pair((top / "shared").string(), (top / "shared/locks").string());
    qx::Report report(std::nullopt, "helper");
    auto folder = qx::Folder::open((top / "Apps").string());
    Clock::time_point scanStart, moved;
    run.hooks.beforeMove = [&] { scanStart = Clock::now(); };
    run.hooks.afterMove = [&] { moved = Clock::now(); };
    std::vector<double> toExchange, held, pass;
    int notDone = 0;
    for (int i = 0; i < swaps + 3; ++i) {
        // T.app holds build 1 after an even number of swaps.
        const qx::BundleInfo want{"com.example.t", "1.0", i % 2 == 0 ? "2" : "1"};
        auto result = qx::swapOpDetailed(run, *folder, ".T.app.incoming", "T.app", want, {}, report);
        const auto returned = Clock::now();
        if (result.outcome != qx::Outcome::done) ++notDone;
        auto t0 = Clock::now();
        orlen::bench::bareProcScan();
        const double onePass = elapsedMs(t0, Clock::now());
        if (i < 3) continue;  // warm-up
        toExchange.push_back(elapsedMs(scanStart, moved));
        held.push_back(elapsedMs(scanStart, returned));
        pass.push_back(onePass);
    }
    auto ids = orlen::ProcessTable::ids();
    std::printf("processes %zu count\n", ids ? ids->size() : 0);
    std::printf("moves_own_table %d flag\n", ownTable ? 1 : 0);
    std::printf("swaps_not_done %d count\n", notDone);
    if (notDone) std::printf("# last line: %s\n", report.lines().empty() ? "" : report.lines().back().c_str());
    std::printf("final_scan_to_exchange_ms %.3f ms\n", median(toExchange));
    std::printf("final_scan_to_exchange_p95_ms %.3f ms\n", percentile(toExchange, 0.95));
    std::printf("proc_pass_ms %.3f ms\n", median(pass));
    std::printf("gate_held_ms %.3f ms\n", median(held));
    std::printf("gate_held_p95_ms %.3f ms\n", percentile(held, 0.95));
    std::fflush(stdout);
    orlen::bench::endSleepers(sleepers);
}

}  // namespace

int main(int argc, char** argv) {
    const int exchanges = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
    const int swaps = argc > 2 ? std::max(5, std::atoi(argv[2])) : 50;
    char tmpl[] = "/var/tmp/bench-swap-moves-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const fs::path top = tmpl;
    makeTree(top / "Apps/T.app", "1");
    makeTree(top / "Apps/.T.app.incoming", "2");

    {
        auto folder = qx::Folder::open((top / "Apps").string());
        if (!folder) return 1;
        const Probes atomic = tradeWhileLooking(*folder, exchanges, true);
        const Probes plain = tradeWhileLooking(*folder, exchanges, false);
        std::printf("exchanges %d count\n", exchanges);
        std::printf("name_probes %ld count\n", atomic.looks);
        std::printf("name_missing_probes %ld count\n", atomic.missing);
        std::printf("control_probes %ld count\n", plain.looks);
        std::printf("control_missing_probes %ld count\n", plain.missing);
        std::fflush(stdout);
    }

    pid_t swapper = ::fork();
    if (swapper == 0) {
        if (!orlen::bench::inOwnProcessTable([&] { swapFigures(top, swaps, true); })) swapFigures(top, swaps, false);
        ::_exit(0);
    }
    ::waitpid(swapper, nullptr, 0);
    fs::remove_all(top);
    return 0;
}
