// bench_ledger FOLDER: builds ledger documents of 100,000 and 260,000 ops of a
// household's usual mix (mostly watch ticks), writes the 100,000-op document to
// FOLDER/ledger-100k.json for the jq peer, and prints the median of several runs
// of each figure as "<figure> <value> <unit>".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "MediaLedger/Ledger.hpp"
#include "MediaLedger/LedgerDocument.hpp"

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

LedgerDocument documentOf(std::vector<LedgerOp> ops) {
    std::map<std::string, std::int64_t> clock;
    for (const auto& o : ops) clock[o.dev] = std::max(clock[o.dev], o.counter());
    return LedgerDocument(std::move(ops), std::move(clock), {});
}

double medianMs(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs + 1; ++i) {
        prepare();
        auto start = std::chrono::steady_clock::now();
        work();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (i > 0) times.push_back(ms);  // the first run warms caches
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void print(const char* figure, double value, const char* unit) { std::printf("%s %.1f %s\n", figure, value, unit); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_ledger FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int runs = 7;
    auto noPrep = [] {};

    std::vector<LedgerOp> all = household(150000, 1);
    LedgerDocument doc = documentOf({all.begin(), all.begin() + 100000});
    const std::string bytes = doc.canonicalJSON();
    print("document_100k_ops_size", bytes.size() / 1e6, "MB");
    {
        std::FILE* f = std::fopen((folder + "/ledger-100k.json").c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) return 1;
    }

    volatile std::size_t sink = 0;
    // Results are kept until the next run prepares, so freeing them is not timed.
    std::optional<LedgerDocument> decoded;
    std::string text;
    std::optional<LedgerState> state;
    auto dropDecoded = [&] { decoded.reset(); };
    print("decode_validate_100k_ops", medianMs(runs, dropDecoded, [&] { decoded = LedgerDocument::decode(bytes); }), "ms");
    print("canonical_json_100k_ops", medianMs(runs, [&] { text.clear(); text.shrink_to_fit(); }, [&] { text = doc.canonicalJSON(); }), "ms");

    Ledger base("bench-mac", doc);
    LedgerDocument halfOverlap = documentOf({all.begin() + 50000, all.end()});
    Ledger target("bench-mac");
    print("merge_100k_into_100k_half_overlap",
          medianMs(runs, [&] { target = base; }, [&] { sink = target.merge(halfOverlap); }), "ms");
    if (target.opCount() != 150000) return 1;
    print("materialize_100k_ops", medianMs(runs, [&] { state.reset(); }, [&] { state = base.materialize(); }), "ms");

    // Peer: the same bytes written to a file and fsynced.
    const std::string scratch = folder + "/fsync-peer.json";
    print("peer_write_fsync_same_bytes", medianMs(runs, noPrep, [&] {
              int fd = ::open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
              std::size_t done = 0;
              while (done < bytes.size()) {
                  ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                  if (n <= 0) std::abort();
                  done += static_cast<std::size_t>(n);
              }
              ::fsync(fd);
              ::close(fd);
          }),
          "ms");
    ::unlink(scratch.c_str());

    const std::string big = documentOf(household(260000, 2)).canonicalJSON();
    print("document_260k_ops_size", big.size() / 1e6, "MB");
    print("decode_validate_260k_ops", medianMs(3, dropDecoded, [&] { decoded = LedgerDocument::decode(big); }), "ms");
    (void)sink;
    return 0;
}
