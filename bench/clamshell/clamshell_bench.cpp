// bench_clamshell BUS_ADDRESS: over a logind on that bus, the background
// reading (the inhibitors and the lid settings, until its answer is back on
// the main loop; median of 50) and the longest main-loop gap while the lid hold
// is taken (a 1 ms timer's ticks, worst of 20 takes).
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <filesystem>

#include "OrlenApp/Television/ClamshellControl.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/LidSwitchHold.hpp"
#include "Platform/MainQueue.hpp"
#include "support/BenchStats.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_clamshell BUS_ADDRESS\n");
        return 2;
    }
    LidSwitchHold hold(argv[1]);
    if (!hold.inhibitors()) {
        std::fprintf(stderr, "bench_clamshell: logind gave no inhibitors: %s\n", hold.error().c_str());
        return 1;
    }
    Defaults defaults("bench", std::filesystem::temp_directory_path(), Defaults::Mode::Memory);
    NotificationCenter notifications;
    ClamshellControl control(defaults, argv[1], {}, notifications);
    std::vector<double> reads;
    for (int i = 0; i < 50; ++i) {
        const auto t0 = Steady::now();
        bool back = false;
        control.allowedInBackground([&](ClamshellControl::Reading) { back = true; });
        if (!MainQueue::runUntil([&] { return back; }, 10)) {
            std::fprintf(stderr, "bench_clamshell: the reading never came back\n");
            return 1;
        }
        reads.push_back(bench::elapsedMs(t0, Steady::now()));
    }
    std::printf("reading_ms %.2f ms\n", bench::median(reads));
    std::printf("reading_ms_limit 5 ms\n");

    double worst = 0;
    for (int i = 0; i < 20; ++i) {
        bool done = false;
        auto last = Steady::now();
        double gap = 0;
        auto timer = MainQueue::every(0.001, [&] {
            const auto now = Steady::now();
            gap = std::max(gap, bench::elapsedMs(last, now));
            last = now;
            return true;
        });
        last = Steady::now();
        hold.take([&](const std::optional<std::string>&) { done = true; });
        gap = std::max(gap, bench::elapsedMs(last, Steady::now()));  // the call itself
        last = Steady::now();
        MainQueue::runUntil([&] { return done; }, 10);
        timer.cancel();
        hold.release();
        worst = std::max(worst, gap);
    }
    std::printf("turn_on_stall_ms %.2f ms\n", worst);
    std::printf("turn_on_stall_ms_limit 16 ms\n");
    return 0;
}
