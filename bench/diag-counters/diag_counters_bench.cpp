// bench_diag_counters: UsageCounters::record beside a bare std::mutex plus
// unordered_map increment of the same name, alone (median of 31 rounds of
// 200,000 calls, ns per call) and from 8 threads at once (the 99th percentile
// of every call's own time, ns); and DiagMarker::begin on a folder whose last
// session ended uncleanly, beside the same reads and writes done with plain
// system calls (median of 101 launches, ms).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Core/Json.hpp"
#include "OrlenDiagnostics/DiagMarker.hpp"
#include "OrlenDiagnostics/UsageCounters.hpp"
#include "support/BenchStats.hpp"

using namespace orlen;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

// Odd round counts have one middle sample, so the median does not fall between two.
constexpr int rounds = 31;
constexpr int callsPerRound = 200'000;
constexpr int threads = 8;
constexpr int callsPerThread = 50'000;

struct Bare {
    std::mutex lock;
    std::unordered_map<std::string, std::int64_t> counts;
    void record(std::string_view name) {
        std::lock_guard g(lock);
        // The map's key is a std::string, so each call builds one from the view, and that cost is
        // part of the peer's figure. A name seen for the first time starts at zero and becomes 1.
        ++counts[std::string(name)];
    }
};

// Both sides are called through the same std::function, so its overhead is in both figures and
// does not favour either.
double nsPerCall(const std::function<void()>& call) {
    std::vector<double> samples;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Steady::now();
        for (int i = 0; i < callsPerRound; ++i) call();
        // Milliseconds times 1e6 are nanoseconds. A round of 2 ms gives 2 * 1e6 / 200,000 = 10 ns
        // per call.
        samples.push_back(bench::elapsedMs(start, Steady::now()) * 1e6 / callsPerRound);
    }
    return bench::median(samples);
}

// Every call's own time in ns, from `threads` threads started together.
double p99Contended(const std::function<void()>& call) {
    // Each thread appends to its own vector, so storing samples needs no lock that would add
    // contention of its own. The outer vector has its full size before the first thread starts and
    // is not resized.
    std::vector<std::vector<double>> per(threads);
    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // Reserving here keeps reallocation out of the measured loop.
            per[t].reserve(callsPerThread);
            // No thread starts its calls until all eight have arrived, or the first ones would run
            // part of their loop uncontended.
            ++ready;
            while (ready < threads) std::this_thread::yield();
            for (int i = 0; i < callsPerThread; ++i) {
                // Reading the clock costs something in every sample, equally for both sides. The
                // percentile is taken over 8 * 50,000 = 400,000 samples.
                const auto a = Steady::now();
                call();
                per[t].push_back(std::chrono::duration<double, std::nano>(Steady::now() - a).count());
            }
        });
    for (auto& t : pool) t.join();
    std::vector<double> all;
    for (auto& v : per) all.insert(all.end(), v.begin(), v.end());
    return bench::percentile(std::move(all), 0.99);
}

// A file that cannot be opened reads as an empty string. The loop ends on end of file and on a
// read error alike, keeping what was read before.
std::string slurp(const fs::path& path) {
    std::string out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return out;
}

void replace(const fs::path& path, const std::string& bytes, bool durable) {
    // The temporary file lies in the target's own folder because rename replaces a file in one
    // step only within a file system. For session.json it is .session.json.tmp. O_EXCL makes a
    // leftover of that name abort the run.
    const fs::path temp = path.parent_path() / ("." + path.filename().string() + ".tmp");
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    // The contents go to disk before the rename, so that after a crash the name does not lead to
    // unwritten data. The folder's own fsync below then makes the rename itself last.
    if (durable) ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), path.c_str());
    if (durable) {
        int dir = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dir);
        ::close(dir);
    }
}

// What begin does with a last session that ended uncleanly and a ledger whose
// breaker holds it: the folder, the lock, three reads, the ledger and the new
// session written.
void bareBegin(const fs::path& dir, double now) {
    ::mkdir(dir.c_str(), 0700);
    ::chmod(dir.c_str(), 0700);
    // The lock file needs the folder made above. The lock is not waited for: one held elsewhere
    // aborts the run. Closing the descriptor at the end releases it, which lets the next launch
    // take it.
    int lock = ::open((dir / "running.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) std::abort();
    // This document is read and parsed for its cost alone; its value is not used.
    auto unsent = json::parse(slurp(dir / "unsent.json"));
    auto session = json::parse(slurp(dir / "session.json"));
    auto ledger = json::parse(slurp(dir / "reported.json"));
    // On the first launch there is no ledger yet, so an empty one is made. Later launches find the
    // one written below.
    if (!ledger || !ledger->is_object()) ledger = json::Value{{"handled", json::Value::array()}};
    if (session && session->is_object()) (*ledger)["handled"].push_back((*session)["id"]);
    // One id at most is added per launch, so dropping the first entry is enough to hold the list
    // at 32.
    if ((*ledger)["handled"].size() > 32) (*ledger)["handled"].erase(0);
    (*ledger)["lastAutoReportAt"] = now;
    replace(dir / "reported.json", json::canonical(*ledger), false);
    // The session is written with clean set to false and nothing changes it afterwards, so the
    // next launch finds an unclean ending. The id ends in the launch time, which moves by 10 each
    // launch, so ids do not repeat.
    json::Value fresh = {{"aliveAt", now}, {"appBuild", "412"}, {"appVersion", "2.3.1"}, {"clean", false},
                         {"id", "00000000-0000-4000-8000-" + std::to_string(static_cast<long long>(now) % 1000000000000)},
                         {"startedAt", now}};
    // The ledger is written before the new session replaces the old one, whose id it has just
    // taken in. Only this write is synced to disk.
    replace(dir / "session.json", json::canonical(fresh), true);
    ::close(lock);
    (void)unsent;
}

// The first of the 101 launches meets an empty folder. The median keeps that one odd sample from
// showing.
double beginMs(const std::function<void(double)>& begin) {
    std::vector<double> samples;
    double now = 1'700'000'000.0;
    for (int i = 0; i < 101; ++i) {
        now += 10;
        const auto start = Steady::now();
        begin(now);
        samples.push_back(bench::elapsedMs(start, Steady::now()));
    }
    return bench::median(samples);
}

}  // namespace

int main() {
    const fs::path root = fs::temp_directory_path() / ("bench-diag-counters-" + std::to_string(::getpid()));
    fs::create_directories(root);

    // The clock given to the counters stands still, so no change of time can fall within a
    // measurement.
    auto counters = UsageCounters::make(root / "usage" / UsageCounters::fileName, true, [] { return 1.7e9; }, {});
    Bare bare;
    // Both sides are warmed up with the same number of calls, so the name is already in the map
    // when timing starts.
    for (int i = 0; i < 100'000; ++i) {
        counters->record(UsageEvent::remoteCommand);
        bare.record("remote-command");
    }
    const double peer = nsPerCall([&] { bare.record("remote-command"); });
    const double record = nsPerCall([&] { counters->record(UsageEvent::remoteCommand); });
    const double peerP99 = p99Contended([&] { bare.record("remote-command"); });
    const double recordP99 = p99Contended([&] { counters->record(UsageEvent::remoteCommand); });

    const DiagIdentity identity{"2.3.1", "412", "6.1.0", "Bench,1"};
    const double begin = beginMs([&](double now) {
        // The marker is built and destroyed within the timed call, so both are part of begin_ms,
        // as opening and closing the lock are part of the peer's figure.
        DiagMarker marker(root / "marker", {});
        marker.begin(now, identity, true, [](const DiagMarker::Previous&) { return true; }, false);
    });
    const double bareMs = beginMs([&](double now) { bareBegin(root / "bare", now); });

    std::printf("record_ns %.1f ns\n", record);
    std::printf("peer_mutex_map_ns %.1f ns\n", peer);
    std::printf("limit_record_ns %.1f ns\n", 2 * peer);
    std::printf("record_p99_ns %.1f ns\n", recordP99);
    std::printf("peer_mutex_map_p99_ns %.1f ns\n", peerP99);
    std::printf("limit_record_p99_ns %.1f ns\n", 2 * peerP99);
    std::printf("begin_ms %.3f ms\n", begin);
    std::printf("peer_bare_begin_ms %.3f ms\n", bareMs);
    std::printf("limit_begin_ms 2 ms\n");
    // The counters' file lies under root, so they are let go before the folder is removed. The
    // error_code form of remove_all keeps a failed cleanup from throwing.
    counters.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
