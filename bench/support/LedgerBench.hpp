#pragma once
// What the benchmarks over the ledger store share: a transport that never
// answers (no account is reached), sign-in marks that adopt nothing, a
// household's ledger of a given size, and the median time of repeated work
// after one warm-up run.
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "MediaLedger/Ledger.hpp"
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

// `count` operations of five computers: watch time, seen marks, follows and
// queue preferences, as a household's ledger holds them.
inline LedgerDocument household(std::size_t count, const std::string& devicePrefix, std::int64_t start) {
    std::mt19937_64 rng(42);
    Ledger builder("builder");
    std::vector<Ledger> devices;
    for (int d = 0; d < 5; ++d) devices.emplace_back(devicePrefix + std::to_string(d) + "-0123ab");
    std::int64_t at = start;
    for (std::size_t i = 0; i < count; ++i) {
        Ledger& dev = devices[i % 5];
        at += static_cast<std::int64_t>(rng() % 3);
        const auto show = static_cast<std::int64_t>(1 + rng() % 4000);
        switch (rng() % 4) {
        case 0:
            dev.noteWatch("netflix", "Show " + std::to_string(show), "2026-0" + std::to_string(1 + rng() % 9) + "-1" +
                                                                        std::to_string(rng() % 10),
                          60, at);
            break;
        case 1: dev.nextOp(LedgerOpKind::seen, at, {.show = show, .s = 1, .e = static_cast<std::int64_t>(rng() % 20)}); break;
        case 2:
            dev.nextOp(LedgerOpKind::follow, at,
                       {.show = show, .seed = FollowedShowSeed{"Show " + std::to_string(show), "netflix", "/p.jpg", "search"}});
            break;
        default: dev.setEpisodeSeen(show, {1, static_cast<std::int64_t>(rng() % 20)}, true, at); break;
        }
    }
    for (auto& dev : devices) builder.merge(dev.document());
    return builder.document();
}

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
