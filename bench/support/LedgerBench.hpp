#pragma once
// What the benchmarks over the ledger store share: a transport that never
// answers (no account is reached), sign-in marks that adopt nothing, and the
// median time of repeated work after one warm-up run.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "OrlenApp/Ledger/LedgerTransport.hpp"
#include "support/BenchStats.hpp"

namespace orlen::bench {

struct IdleTransport : LedgerTransport {
    void pullLedger(MacLedger&, const std::string&, Completion) override {}
    void pushLedger(MacLedger&, const std::string&, Completion) override {}
};

struct NoMarks : SignInMarks {
    int adoptFileMarks(const std::string&) override { return 0; }
};

// The median of `runs` timed runs of `work`, after one untimed.
inline double medianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs + 1; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        double ms = elapsedMs(start, std::chrono::steady_clock::now());
        if (i > 0) times.push_back(ms);
    }
    return median(times);
}

}  // namespace orlen::bench
