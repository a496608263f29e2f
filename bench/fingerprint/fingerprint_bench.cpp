// bench_fingerprint [--times N] FILE...: DURATION= and FINGERPRINT= of each
// file, as fpcalc prints them, then the best wall and CPU time of N rounds
// over all the files ("fingerprint_ms", "fingerprint_cpu_ms").
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "MediaFingerprint/Fingerprinter.hpp"

using namespace orlen;

// Splits the arguments into a round count and a file list, then runs the whole list once per round
// between two sets of clock readings. The lowest wall time and the lowest CPU time are kept
// separately, so the two printed figures may come from different rounds. Exit codes are 2 without
// files, 1 when a file failed in the first round, and 0 otherwise.
int main(int argc, char** argv) {
    int rounds = 1;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // As the last argument, --times has no value to take and is kept as a file name.
        if (a == "--times" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            files.push_back(a);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: bench_fingerprint [--times N] FILE...\n");
        return 2;
    }
    double bestWall = 1e300, bestCPU = 1e300;
    bool failed = false;
    for (int r = 0; r < rounds; ++r) {
        const auto wall0 = std::chrono::steady_clock::now();
        timespec cpu0{}, cpu1{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
        for (const auto& file : files) {
            auto print = Fingerprinter::fingerprint(file);
            // With --times 3 each file is fingerprinted three times but reported once.
            if (r > 0) continue;
            if (files.size() > 1) std::printf("FILE=%s\n", file.c_str());
            if (!print) {
                std::printf("ERROR=%s\n", print.error().description().c_str());
                failed = true;
                continue;
            }
            std::printf("DURATION=%lld\nFINGERPRINT=%s\n", static_cast<long long>(std::llround(print->duration)),
                        print->fingerprint.c_str());
        }
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
        const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
        // The nanosecond part may be negative: from 1.9 s to 2.1 s gives 1000 - 800 = 200 ms.
        const double cpu = (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
        bestWall = std::min(bestWall, wall);
        bestCPU = std::min(bestCPU, cpu);
    }
    std::printf("fingerprint_ms %.1f ms\nfingerprint_cpu_ms %.1f ms\n", bestWall, bestCPU);
    return failed ? 1 : 0;
}
