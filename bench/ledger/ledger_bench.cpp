// bench_ledger FOLDER OPS: one size of the household ledger benchmark. Builds
// 1.5 x OPS operations of a household's usual mix (mostly watch ticks, five
// devices), and times on the first OPS of them: canonical encoding, decoding
// with validation, materialising, and the merge of two copies that share their
// first half and then went apart (A = ops[0, OPS), B = ops[0, OPS/2) and
// ops[OPS, 1.5 OPS)); once more taking B's ops from a copy of B, with the
// copying merge of such a copy beside it.
// Prints "<figure>_<size>_ops <median> ms" lines (CPU time, the median of the
// timed runs after a warm-up: 51 at 10k ops, 11 at 100k, 7 at 260k, 5 at a
// million), each followed by its user and system parts
// ("<figure>_user_<size>_ops", "..._system_...") and its count of page faults
// ("..._faults_..."), and the figure as measured before, the median of the
// first five of those runs (three at a million), as "<figure>_first5_<size>_ops".
// A 10k run takes about a millisecond, where one interruption by other work on
// the machine moves a median of five; the size's median of more runs is the
// same quantity with less scatter, and the scaling fit leans on the smallest
// size most. Writes for the peers:
// FOLDER/ledger-<size>.json (the canonical document of A) and
// FOLDER/ops-<size>.jsonl (every op, one JSON object a line, in the order made).
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "MediaLedger/Ledger.hpp"
#include "MediaLedger/LedgerDocument.hpp"
#include "support/BenchStats.hpp"

using namespace orlen;

namespace {

std::vector<LedgerOp> household(std::size_t count, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
    const std::vector<std::string> devices = {"mac-1a2b3c4d5e6f-0123ab", "mac-77aa01bc99de-0123ab",
                                              "mac-00ff13572468-0123ab", "mac-5e5e5e5e5e5e-0123ab",
                                              "mac-abcdefabcdef-0123ab"};
    const std::vector<std::string> titles = {"the bridge", "succession", "the crown", "borgen", "slow horses",
                                             "severance", "the bear", "dark", "the killing", "shetland",
                                             "broen", "blue planet", "the night manager", "happy valley", "bluey"};
    const std::vector<std::string> channels = {"netflix", "tv2play", "disneyplus", "hbomax", "youtube"};
    std::vector<std::int64_t> counters(devices.size(), 0);
    std::vector<LedgerOp> ops;
    ops.reserve(count);
    std::int64_t at = 1700000000;
    for (std::size_t i = 0; i < count; ++i) {
        int d = pick(5);
        at += pick(3);
        const std::string& dev = devices[d];
        std::string id = dev + "-" + std::to_string(++counters[d]);
        int roll = pick(100);
        LedgerOpFields f;
        LedgerOpKind kind;
        if (roll < 80) {
            kind = LedgerOpKind::watch;
            f.channel = channels[pick(5)];
            f.key = titles[pick(static_cast<int>(titles.size()))];
            char day[16];
            std::snprintf(day, sizeof day, "2024-%02d-%02d", 1 + pick(12), 1 + pick(28));
            f.day = day;
            f.seconds = pick(7200);
        } else if (roll < 90) {
            kind = LedgerOpKind::seen;
            f.show = 1000 + pick(400);
            f.s = 1 + pick(5);
            f.e = 1 + pick(12);
            f.url = "https://www.netflix.com/watch/" + std::to_string(80000000 + pick(1000000));
        } else if (roll < 95) {
            kind = pick(4) ? LedgerOpKind::follow : LedgerOpKind::unfollow;
            f.show = 1000 + pick(400);
            if (kind == LedgerOpKind::follow)
                f.seed = FollowedShowSeed{"Show " + std::to_string(*f.show), channels[pick(5)], "/poster.jpg", "search"};
        } else {
            kind = LedgerOpKind::pref;
            f.key = "q.ep." + std::to_string(1000 + pick(400)) + "." + std::to_string(1 + pick(5)) + "." +
                    std::to_string(1 + pick(12));
            f.value = JSONValue::boolean(pick(2));
        }
        ops.push_back(LedgerOp::make(std::move(id), dev, at, kind, std::move(f)));
    }
    return ops;
}

// A document as a peer sends it and a ledger saves it: its ops in ledger
// order (the order of canonical bytes). The household's ops are made in time
// order, but ops of one second are not in device order.
LedgerDocument documentOf(std::vector<LedgerOp> ops) {
    std::stable_sort(ops.begin(), ops.end(), LedgerOp::ordered);
    std::map<std::string, std::int64_t> clock;
    for (const auto& o : ops) clock[o.dev] = std::max(clock[o.dev], o.counter());
    return LedgerDocument(std::move(ops), std::move(clock), {});
}

// CPU time of this process (user and system, page faults included): on a
// machine shared with other work, wall time would also count the time the
// scheduler gives to others, which grows with the length of a run. The two
// parts are kept apart too: system time is mostly the kernel handing out and
// zeroing fresh pages, user time the ledger's own work. The kernel splits the
// two by what it finds at each timer tick (4 ms here), so the split of a
// figure of a few ticks is rough; the total is exact, and the fault count
// tells whether a run took fresh memory at all.
struct CpuMs {
    double total = 0;
    double user = 0;
    double system = 0;
    double faults = 0;  // minor page faults: here mostly first touches of fresh memory
    double firstRuns = 0;  // the total's median over the first runs only (the figure's earlier form)
};

CpuMs cpuNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return 1000.0 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1000.0; };
    return {1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC, ms(usage.ru_utime), ms(usage.ru_stime),
            static_cast<double>(usage.ru_minflt)};
}

// Medians of `runs` timed runs after a warm-up; `firstRuns` is the total's
// median over the first `earlier` of them.
CpuMs medianMs(int runs, int earlier, const std::function<void()>& prepare, const std::function<void()>& work) {
    std::vector<double> total, user, system, faults;
    for (int i = 0; i < runs + 1; ++i) {
        prepare();
        const CpuMs start = cpuNow();
        work();
        const CpuMs end = cpuNow();
        if (i == 0) continue;  // the first run warms caches
        total.push_back(end.total - start.total);
        user.push_back(end.user - start.user);
        system.push_back(end.system - start.system);
        faults.push_back(end.faults - start.faults);
    }
    const std::vector<double> first(total.begin(), total.begin() + std::min<std::ptrdiff_t>(earlier, std::ssize(total)));
    return {bench::median(total), bench::median(user), bench::median(system), bench::median(faults), bench::median(first)};
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    return f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fclose(f) == 0;
}

std::string sizeName(std::size_t n) {
    if (n % 1000000 == 0) return std::to_string(n / 1000000) + "m";
    if (n % 1000 == 0) return std::to_string(n / 1000) + "k";
    return std::to_string(n);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_ledger FOLDER OPS\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::size_t n = std::strtoull(argv[2], nullptr, 10);
    if (n < 2) return 2;
    const std::string size = sizeName(n);
    // About the same timed work at every size up to 260k; a million takes
    // seconds per round with its preparation.
    const int runs = n <= 10000 ? 51 : n <= 100000 ? 11 : n <= 260000 ? 7 : 5;
    const int earlier = n >= 1000000 ? 3 : 5;  // the runs the figure used to take
    auto print = [&](const char* figure, double value, const char* unit) {
        std::printf("%s_%s_ops %.1f %s\n", figure, size.c_str(), value, unit);
        std::fflush(stdout);
    };
    auto printTime = [&](const char* figure, const CpuMs& time) {
        std::printf("%s_%s_ops %.2f ms\n%s_user_%s_ops %.2f ms\n%s_system_%s_ops %.2f ms\n%s_faults_%s_ops %.0f faults\n"
                    "%s_first5_%s_ops %.2f ms\n",
                    figure, size.c_str(), time.total, figure, size.c_str(), time.user, figure, size.c_str(),
                    time.system, figure, size.c_str(), time.faults, figure, size.c_str(), time.firstRuns);
        std::fflush(stdout);
    };

    std::vector<LedgerOp> all = household(n + n / 2, 1);
    {
        std::string lines;
        lines.reserve(all.size() * 240);
        for (const auto& op : all) {
            lines += op.json();
            lines += '\n';
        }
        if (!writeFile(folder + "/ops-" + size + ".jsonl", lines)) return 1;
    }
    LedgerDocument doc = documentOf({all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)});
    std::vector<LedgerOp> other(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n / 2));
    other.insert(other.end(), all.begin() + static_cast<std::ptrdiff_t>(n), all.end());
    LedgerDocument apart = documentOf(std::move(other));
    all.clear();
    all.shrink_to_fit();

    std::string bytes = doc.canonicalJSON();
    print("document", bytes.size() / 1e6, "MB");
    if (!writeFile(folder + "/ledger-" + size + ".json", bytes)) return 1;

    // Results are kept until the next run prepares, so freeing them is not timed.
    std::string text;
    printTime("canonical_json", medianMs(runs, earlier, [&] { text = std::string(); }, [&] { text = doc.canonicalJSON(); }));
    if (text != bytes) return 1;
    text = std::string();

    std::optional<LedgerDocument> decoded;
    printTime("decode_validate", medianMs(runs, earlier, [&] { decoded.reset(); }, [&] { decoded = LedgerDocument::decode(bytes); }));
    decoded.reset();

    Ledger base("bench-mac", doc);
    {
        std::optional<LedgerState> state;
        printTime("materialize", medianMs(runs, earlier, [&] { state.reset(); }, [&] { state = base.materialize(); }));
    }
    {
        std::optional<Ledger> target;
        std::size_t added = 0;
        printTime("merge_half_overlap", medianMs(runs, earlier, [&] { target.reset(); target = base; }, [&] { added = target->merge(apart); }));
        if (added != n - n / 2 || target->opCount() != n + (n - n / 2)) return 1;
    }
    {
        // The same merge of a document the ledger may take its ops from, as
        // merging received bytes does, and beside it the copying merge from
        // the same heap (each run first copies B, so both find as much freed
        // memory to reuse).
        std::optional<Ledger> target;
        std::optional<LedgerDocument> incoming;
        std::size_t added = 0;
        auto prepare = [&] {
            target.reset();
            incoming.reset();
            target = base;
            incoming = apart;
        };
        printTime("merge_half_overlap_moved", medianMs(runs, earlier, prepare, [&] { added = target->merge(std::move(*incoming)); }));
        if (added != n - n / 2 || target->opCount() != n + (n - n / 2)) return 1;
        printTime("merge_half_overlap_copied", medianMs(runs, earlier, prepare, [&] { added = target->merge(*incoming); }));
        if (added != n - n / 2 || target->opCount() != n + (n - n / 2)) return 1;
    }
    return 0;
}
