// bench_swap_scan [ROUNDS]: fills the process table to at least 500
// processes with sleeping children, then times a scan for copies running
// from an install folder nothing runs from (runningScan) beside starting
// `ps -e -o pid=,comm=` on the same table and a loop reading every
// process's program link by hand (scan_floor_ms). As root the table is a pid
// namespace of its own with its own /proc, so that processes of the machine
// whose program file is gone (which every scan samples again for 0.2 s) do
// not stand in for the scan's own cost; "scan_own_table 1 flag" says so; then times writing a swap record
// (writeMarker) beside a loop making the same calls by hand: an exclusive
// temporary file, one write, fsync, rename, folder fsync. Prints
// "<figure> <value> <unit>".
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/BenchStats.hpp"
#include "support/ProcessTableBench.hpp"
#include "Platform/ProcessTable.hpp"
#include "QXUSwapHelper/RunningCopies.hpp"
#include "QXUSwapHelper/SwapRecord.hpp"
#include "QXUSwapHelper/SwapRun.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using orlen::bench::elapsedMs;
using orlen::bench::median;

namespace {

qx::SwapRun benchRun() { return qx::SwapRun({}, qx::Seal({}), qx::RehearsalSwitches{}, std::nullopt); }

double runPs() {
    auto t0 = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execl("/usr/bin/ps", "ps", "-e", "-o", "pid=,comm=", nullptr);
        ::_exit(127);
    }
    ::waitpid(pid, nullptr, 0);
    return elapsedMs(t0, Clock::now());
}

// The record's calls by hand, the same names and sizes.
void bareWrite(int folder, const std::string& bytes, int round) {
    const std::string temp = ".T.app.qxu-record.tmp." + std::to_string(100000000000 + round);
    int fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st {};
    ::fstat(fd, &st);
    ::fstat(fd, &st);
    ::write(fd, bytes.data(), bytes.size());
    ::fsync(fd);
    ::close(fd);
    ::renameat(folder, temp.c_str(), folder, ".T.app.qxu-record");
    ::fsync(folder);
}

// Times the scan and ps over a table of at least 500 processes; prints its lines.
void scanFigures(int rounds, const fs::path& top, bool ownTable) {
    const auto sleepers = orlen::bench::fillProcessTable(500);
    const std::string bundle = (top / "T.app").string();
    qx::SwapRun run = benchRun();
    for (int i = 0; i < 5; ++i) qx::runningScan(run, bundle, std::set<std::string>{});
    std::vector<double> scans, ps, floor;
    std::size_t found = 0;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        found += qx::runningScan(run, bundle, std::set<std::string>{}).size();
        scans.push_back(elapsedMs(t0, Clock::now()));
        t0 = Clock::now();
        orlen::bench::bareProcScan();
        floor.push_back(elapsedMs(t0, Clock::now()));
        if (i % 10 == 0) ps.push_back(runPs());
    }
    auto ids = orlen::ProcessTable::ids();
    std::printf("processes %zu count\n", ids ? ids->size() : 0);
    std::printf("scan_own_table %d flag\n", ownTable ? 1 : 0);
    std::printf("scan_matches %zu count\n", found);
    std::printf("scan_empty_ms %.3f ms\n", median(scans));
    std::printf("ps_e_ms %.3f ms\n", median(ps));
    std::printf("scan_floor_ms %.3f ms\n", median(floor));
    std::fflush(stdout);
    orlen::bench::endSleepers(sleepers);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    char tmpl[] = "/var/tmp/bench-swap-scan-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const fs::path top = tmpl;
    fs::create_directories(top / "T.app/bin");
    fs::create_directories(top / ".T.app.incoming");
    pid_t scanner = ::fork();
    if (scanner == 0) {
        if (!orlen::bench::inOwnProcessTable([&] { scanFigures(rounds, top, true); })) scanFigures(rounds, top, false);
        ::_exit(0);
    }
    ::waitpid(scanner, nullptr, 0);

    qx::SwapRun run = benchRun();
    auto folder = qx::Folder::open(top.string());
    qx::Marker marker{"swap", folder->path(), "T.app", ".T.app.incoming", folder->idOf("T.app"),
                      folder->idOf(".T.app.incoming")};
    const std::string bytes = *marker.data();
    std::vector<double> writes, bare;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        if (qx::writeMarker(run, *folder, "T.app", marker, nullptr).kind != qx::RecordWrite::Kind::written) return 2;
        writes.push_back(elapsedMs(t0, Clock::now()));
        t0 = Clock::now();
        bareWrite(folder->fd(), bytes, i);
        bare.push_back(elapsedMs(t0, Clock::now()));
    }
    fs::remove_all(top);

    std::printf("record_write_ms %.3f ms\n", median(writes));
    std::printf("record_floor_ms %.3f ms\n", median(bare));
    std::printf("record_write_ratio %.2f ratio\n", median(writes) / std::max(1e-9, median(bare)));
    return 0;
}
