// bench_control_flood PORT HOSTILE ADDRESSES LABEL
//   Sends signed state reads over TLS (as paired devices "bench-0" to "-63", through the
//   project's client, which signs once connected) one after another while
//   HOSTILE connections from ADDRESSES loopback addresses come and go (a
//   third each held open idle, TLS-idle and trickling), until they have all
//   been made, at least 50 reads are done and at most 120 s have passed; with
//   HOSTILE 0 it sends 200 reads alone. Prints "<LABEL>_p50 <s> s",
//   "<LABEL>_p99 <s> s", "<LABEL>_requests <n> count", "<LABEL>_failed <n>
//   count" and "<LABEL>_hostile_opened <n> count".
//
// bench_control_flood probe PORT KIND SLOTS ADDRESSES SECONDS LABEL [ATTACKERS]
//   One paired device ("bench-100") reads the state over a new TLS connection
//   every 200 ms for SECONDS, while SLOTS hostile connections of one KIND
//   ("idle", "tls-idle", "trickle"; "none" for no flood) from ADDRESSES
//   loopback addresses reconnect as soon as the server closes them, from
//   ATTACKERS threads (1 unless given). Prints
//   "<LABEL>_answered_share <percent> %", "<LABEL>_p99_ms <ms> ms",
//   "<LABEL>_over_1s <n> count" and "<LABEL>_hostile_opened <n> count"; then
//   for the probe at the median and the one at p99 its time, the probing
//   thread's own CPU time in it and its wait for a core
//   ("<LABEL>_p99_probe_ms", "<LABEL>_p99_probe_own_cpu_ms",
//   "<LABEL>_p99_probe_waited_for_core_ms", and the same for "p50").
//
// bench_control_flood pair PORT KIND SLOTS ADDRESSES ROUNDS LABEL [ATTACKERS]
//   The same flood; once it is in full swing, ROUNDS phones with no history
//   pair one after another (account mode, code 424242), each trying again
//   when a connection fails, for at most 20 s each. Prints
//   "<LABEL>_ms <ms> ms" (the slowest), "<LABEL>_median_ms <ms> ms" and
//   "<LABEL>_failed <n> count" (pairings not done within 20 s).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "ControlNetwork/ControlClient.hpp"
#include "LoopbackFlood.hpp"
#include "support/WallNow.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;

namespace {

// The calling thread's CPU time and its time spent ready but waiting for a
// core (the scheduler's run queue), in ms.
struct ThreadTimes {
    double cpu = 0;
    double waited = 0;
    static ThreadTimes now() {
        ThreadTimes t;
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        t.cpu = static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
        unsigned long long ran = 0, waited = 0;
        if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
            if (std::fscanf(f, "%llu %llu", &ran, &waited) == 2) t.waited = static_cast<double>(waited) / 1e6;
            std::fclose(f);
        }
        return t;
    }
};

// The flood of one kind, in full swing (every slot opened once); null for
// "none"; an unknown kind is reported and ends the program.
std::unique_ptr<test::LoopbackFlood> flood(std::uint16_t port, const std::string& kind, int slots, int addresses,
                                           int attackers) {
    test::LoopbackFlood::Slots mix;
    if (kind == "idle")
        mix.idleTCP = slots;
    else if (kind == "tls-idle")
        mix.idleTLS = slots;
    else if (kind == "trickle")
        mix.trickle = slots;
    else if (kind != "none") {
        std::fprintf(stderr, "bench_control_flood: no flood kind called %s\n", kind.c_str());
        std::exit(2);
    }
    if (slots <= 0 || kind == "none") return nullptr;
    auto out = std::make_unique<test::LoopbackFlood>(port, mix, addresses, 1 << 30, true, attackers);
    auto warm = Steady::now() + std::chrono::seconds(60);
    while (out->opened() < slots && Steady::now() < warm) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return out;
}

int probe(std::uint16_t port, const std::string& kind, int slots, int addresses, double seconds, const std::string& label,
          int attackers) {
    ControlClient client("https://127.0.0.1:" + std::to_string(port), "bench-100", "Bench", Bytes(32, 100),
                         std::nullopt, nullptr, test::wallNow());
    std::unique_ptr<test::LoopbackFlood> flood = ::flood(port, kind, slots, addresses, attackers);
    std::vector<double> answered;
    // Each answered probe's time, and the probing thread's own CPU time and
    // wait for a core within it.
    struct Probe {
        double ms, cpu, waited;
    };
    std::vector<Probe> probes;
    int sent = 0, failed = 0;
    const auto end =
        Steady::now() + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
    for (auto next = Steady::now(); next < end; next += std::chrono::milliseconds(200)) {
        std::this_thread::sleep_until(next);
        auto started = Steady::now();
        const ThreadTimes before = ThreadTimes::now();
        ++sent;
        try {
            client.state();
            const ThreadTimes after = ThreadTimes::now();
            const double ms = std::chrono::duration<double, std::milli>(Steady::now() - started).count();
            answered.push_back(ms);
            probes.push_back({ms, after.cpu - before.cpu, after.waited - before.waited});
        } catch (const std::exception& e) {
            if (failed++ < 5) std::fprintf(stderr, "%s: a probe failed: %s\n", label.c_str(), e.what());
        }
    }
    int opened = flood ? flood->opened() : 0;
    flood.reset();
    std::sort(answered.begin(), answered.end());
    double p99 = answered.empty() ? 0.0
                                  : answered[std::min(answered.size() - 1,
                                                      static_cast<std::size_t>(0.99 * static_cast<double>(answered.size())))];
    long slow = std::count_if(answered.begin(), answered.end(), [](double ms) { return ms > 1000; });
    std::printf("%s_answered_share %.1f %%\n", label.c_str(), sent ? 100.0 * static_cast<double>(answered.size()) / sent : 0.0);
    std::printf("%s_p99_ms %.2f ms\n", label.c_str(), p99);
    std::printf("%s_over_1s %ld count\n", label.c_str(), slow);
    std::printf("%s_hostile_opened %d count\n", label.c_str(), opened);
    // The probes at the median and at the 99th percentile, each with its own
    // CPU time and wait for a core: how much of a slow probe is the prober's.
    std::sort(probes.begin(), probes.end(), [](const Probe& a, const Probe& b) { return a.ms < b.ms; });
    for (auto [name, q] : {std::pair{"p50", 0.5}, {"p99", 0.99}}) {
        if (probes.empty()) break;
        const Probe& p =
            probes[std::min(probes.size() - 1, static_cast<std::size_t>(q * static_cast<double>(probes.size())))];
        std::printf("%s_%s_probe_ms %.2f ms\n", label.c_str(), name, p.ms);
        std::printf("%s_%s_probe_own_cpu_ms %.2f ms\n", label.c_str(), name, p.cpu);
        std::printf("%s_%s_probe_waited_for_core_ms %.2f ms\n", label.c_str(), name, p.waited);
    }
    return 0;
}

int pair(std::uint16_t port, const std::string& kind, int slots, int addresses, int rounds, const std::string& label,
         int attackers) {
    std::unique_ptr<test::LoopbackFlood> flood = ::flood(port, kind, slots, addresses, attackers);
    std::vector<double> took;
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        ControlClient phone("https://127.0.0.1:" + std::to_string(port),
                            "bench-pair-" + std::to_string(::getpid()) + "-" + std::to_string(round), "Bench Phone",
                            std::nullopt, std::nullopt, nullptr, test::wallNow());
        const auto started = Steady::now();
        const auto until = started + std::chrono::seconds(20);
        bool paired = false;
        while (!paired && Steady::now() < until) {
            try {
                paired = phone.pair("424242", "account").paired;
            } catch (const std::exception& e) {
                if (Steady::now() >= until) std::fprintf(stderr, "%s: pairing failed: %s\n", label.c_str(), e.what());
            }
        }
        if (paired)
            took.push_back(std::chrono::duration<double, std::milli>(Steady::now() - started).count());
        else
            ++failed;
    }
    flood.reset();
    std::sort(took.begin(), took.end());
    std::printf("%s_ms %.1f ms\n", label.c_str(), failed ? 20000.0 : took.empty() ? 0.0 : took.back());
    std::printf("%s_median_ms %.1f ms\n", label.c_str(), took.empty() ? 0.0 : took[took.size() / 2]);
    std::printf("%s_failed %d count\n", label.c_str(), failed);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 8 || argc == 9) && std::string(argv[1]) == "probe")
        return probe(static_cast<std::uint16_t>(std::atoi(argv[2])), argv[3], std::atoi(argv[4]), std::atoi(argv[5]),
                     std::atof(argv[6]), argv[7], argc == 9 ? std::atoi(argv[8]) : 1);
    if ((argc == 8 || argc == 9) && std::string(argv[1]) == "pair")
        return pair(static_cast<std::uint16_t>(std::atoi(argv[2])), argv[3], std::atoi(argv[4]), std::atoi(argv[5]),
                    std::atoi(argv[6]), argv[7], argc == 9 ? std::atoi(argv[8]) : 1);
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: bench_control_flood PORT HOSTILE ADDRESSES LABEL\n"
                     "       bench_control_flood probe PORT KIND SLOTS ADDRESSES SECONDS LABEL [ATTACKERS]\n"
                     "       bench_control_flood pair PORT KIND SLOTS ADDRESSES ROUNDS LABEL [ATTACKERS]\n");
        return 2;
    }
    auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    int hostile = std::atoi(argv[2]);
    int addresses = std::atoi(argv[3]);
    std::string label = argv[4];

    // Paired devices in turn (the server remembers 4,096 nonces per device).
    std::vector<std::unique_ptr<ControlClient>> clients;
    for (int i = 0; i < 64; ++i)
        clients.push_back(std::make_unique<ControlClient>("https://127.0.0.1:" + std::to_string(port),
                                                          "bench-" + std::to_string(i), "Bench",
                                                          Bytes(32, static_cast<std::uint8_t>(i)), std::nullopt,
                                                          nullptr, test::wallNow()));
    std::unique_ptr<test::LoopbackFlood> flood;
    if (hostile > 0) {
        flood = std::make_unique<test::LoopbackFlood>(port, hostile / 3, addresses, hostile);
        // In full swing before the first read.
        auto warm = Steady::now() + std::chrono::seconds(30);
        while (flood->opened() < std::min(hostile, 1000) && Steady::now() < warm)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<double> seconds;
    long failed = 0;
    auto limit = Steady::now() + std::chrono::seconds(120);
    auto more = [&] {
        if (Steady::now() >= limit) return false;
        if (!flood) return seconds.size() + static_cast<std::size_t>(failed) < 200;
        return flood->opened() < hostile || seconds.size() + static_cast<std::size_t>(failed) < 50;
    };
    while (more()) {
        auto started = Steady::now();
        try {
            clients[(seconds.size() + static_cast<std::size_t>(failed)) % clients.size()]->state();
            seconds.push_back(std::chrono::duration<double>(Steady::now() - started).count());
        } catch (const std::exception& e) {
            if (failed++ < 5) std::fprintf(stderr, "%s: a read failed: %s\n", label.c_str(), e.what());
        }
    }
    int opened = flood ? flood->opened() : 0;
    flood.reset();
    std::sort(seconds.begin(), seconds.end());
    auto at = [&](double q) {
        if (seconds.empty()) return 0.0;
        return seconds[std::min(seconds.size() - 1, static_cast<std::size_t>(q * static_cast<double>(seconds.size())))];
    };
    std::printf("%s_p50 %.4f s\n", label.c_str(), at(0.50));
    std::printf("%s_p99 %.4f s\n", label.c_str(), at(0.99));
    std::printf("%s_requests %zu count\n", label.c_str(), seconds.size());
    std::printf("%s_failed %ld count\n", label.c_str(), failed);
    std::printf("%s_hostile_opened %d count\n", label.c_str(), opened);
    return 0;
}
