// bench_watch_evidence FOLDER: the Up Next store's watch-poll tick on
// 512-character page titles (median of single ticks, none of which writes a
// file), and its flush of the pending ticks into a 100,000-operation ledger
// with an evidence record of 2,000 keys x 365 days, beside `dd conv=fsync`
// of the bytes the flush writes plus a rename, medians of the runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ChannelModel/ChannelCatalog.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Timeline.hpp"
#include "UpNext/LocalDays.hpp"
#include "UpNext/ShowsFile.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "UpNext/UpNextRun.hpp"
#include "Watching/RecentlyWatched.hpp"
#include "support/LedgerBench.hpp"
#include "support/TestAccount.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

using bench::elapsedMs;
using bench::household;
using bench::IdleTransport;
using bench::median;
using bench::NoMarks;

constexpr double kNow = 1'900'000'000.0;

// The history's own tidying rule; no latest titles.
struct Titles : WatchedTitles {
    std::string cleanTitle(const std::string& rawTitle, const Channel& channel) const override {
        return RecentlyWatched::clean(rawTitle, channel);
    }
    std::vector<Entry> recentTitles() const override { return {}; }
};

// The ledger store and the Up Next store over a support folder of their own.
struct Stores {
    fs::path support;
    NotificationCenter center;
    Defaults defaults;
    test::TestAccount signedOut;
    AccountSession account;
    std::shared_ptr<ManualTimeline> time = std::make_shared<ManualTimeline>(kNow);
    IdleTransport transport;
    NoMarks marks;
    Titles titles;
    MeshRoutes routes;
    std::unique_ptr<MacLedger> ledger;
    std::unique_ptr<UpNextLedgerStore> store;

    explicit Stores(fs::path folder)
        : support(std::move(folder)),
          defaults("bench-evidence", support, Defaults::Mode::Memory),
          signedOut(defaults, center, {"https://127.0.0.1:9"}),
          account(signedOut.kit) {}

    void open() {
        ledger = std::make_unique<MacLedger>(MacLedger::Options{support, account, center, time, transport, marks});
        ledger->migrateIfNeeded(support / ShowsFile::fileName, support / EvidenceRecord::fileName);
        store = std::make_unique<UpNextLedgerStore>(UpNextLedgerStore::Services{
            *ledger, center, time, routes, support, UpNextRun{},
            [this](const std::string& id) { return ChannelCatalog::channel(id, defaults); }, "orlen.watchTick",
            LiveCheck::Clients{}, support / "live.txt", {}, titles, defaults, {}});
    }
    Channel netflix() { return *ChannelCatalog::channel("netflix", defaults); }
};

// A page title of exactly 512 characters naming show `n` and an episode.
std::string longTitle(int n) {
    std::string title = "Show number " + std::to_string(n) + ": ";
    const std::string tail = " - S2E3 | Netflix";
    while (title.size() + tail.size() < 512) title += "a long subtitle ";
    title.resize(512 - tail.size());
    return title + tail;
}

double tickMicroseconds(const fs::path& folder) {
    Stores s(folder);
    fs::create_directories(folder);
    s.open();
    const Channel netflix = s.netflix();
    std::vector<std::string> titles;
    for (int n = 0; n < 64; ++n) titles.push_back(longTitle(n));
    // Ten 5 s ticks per title: no title passes a minute, so no file is written.
    std::vector<double> times;
    for (int round = 0; round < 10; ++round)
        for (const auto& title : titles) {
            auto start = std::chrono::steady_clock::now();
            s.store->noteTick(netflix, title, "https://www.netflix.com/watch/1", 5);
            times.push_back(elapsedMs(start, std::chrono::steady_clock::now()) * 1000);
        }
    if (s.store->evidence().seconds.size() != titles.size())
        std::fprintf(stderr, "the ticks filed %zu keys\n", s.store->evidence().seconds.size());
    return median(times);
}

struct FlushFigures {
    double flush = 0;
    double dd = 0;
    double bytes = 0;
};

FlushFigures flush(const fs::path& folder) {
    fs::create_directories(folder);
    Stores s(folder);
    // A household's ledger of 100,000 operations, this computer's file.
    Ledger start("mac-bench-0123456789ab", household(100'000, "mac-00000000000", 1'700'000'000));
    AtomicFile::write(folder / "ledger.json", start.canonicalJSON());
    // 2,000 evidence keys watched on each of 365 days.
    EvidenceRecord record;
    LocalDays days;
    for (int k = 0; k < 2000; ++k) {
        const std::string key = "netflix|show " + std::to_string(k);
        for (int d = 0; d < 365; ++d) {
            const std::string day = days.isoDate(kNow - 86400.0 * d);
            record.days[key].push_back(day);
            record.seconds[key][day] = 1200;
        }
        record.urls[key] = "https://www.netflix.com/watch/" + std::to_string(k);
    }
    AtomicFile::write(folder / EvidenceRecord::fileName, record.encode());
    s.open();
    if (s.ledger->ledger().ops().size() < 100'000) std::fprintf(stderr, "the ledger holds too few operations\n");

    const Channel netflix = s.netflix();
    std::vector<double> flushes;
    for (int run = 0; run < 10; ++run) {
        // One ready tick of a new title beside a remainder that stays.
        s.store->noteTick(netflix, "Flushed show " + std::to_string(run), "https://n/f", 5);
        s.store->noteTick(netflix, "Remainder " + std::to_string(run), "https://n/r", 0.5);
        auto at = std::chrono::steady_clock::now();
        s.store->flushTicks();
        const double ms = elapsedMs(at, std::chrono::steady_clock::now());
        if (run > 0) flushes.push_back(ms);
    }
    const fs::path ledgerFile = folder / "ledger.json";
    const fs::path pendingFile = folder / PendingTick::fileName;
    const double bytes = static_cast<double>(fs::file_size(ledgerFile) + fs::file_size(pendingFile));

    // The floor: the same bytes copied with dd, flushed to the disk, and
    // renamed into place.
    const std::string copy = "dd if='" + ledgerFile.string() + "' of='" + (folder / "floor.tmp").string() +
                             "' bs=4M conv=fsync status=none && dd if='" + pendingFile.string() + "' of='" +
                             (folder / "floor2.tmp").string() + "' conv=fsync status=none && mv '" +
                             (folder / "floor.tmp").string() + "' '" + (folder / "floor.json").string() + "'";
    std::vector<double> dds;
    for (int run = 0; run < 10; ++run) {
        auto at = std::chrono::steady_clock::now();
        if (std::system(copy.c_str()) != 0) std::fprintf(stderr, "dd failed\n");
        const double ms = elapsedMs(at, std::chrono::steady_clock::now());
        if (run > 0) dds.push_back(ms);
    }
    return {median(flushes), median(dds), bytes};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_watch_evidence FOLDER\n");
        return 2;
    }
    const fs::path folder = argv[1];
    std::printf("tick_us %.2f us\n", tickMicroseconds(folder / "ticks"));
    const FlushFigures f = flush(folder / "flush");
    std::printf("flush_bytes %.0f bytes\n", f.bytes);
    std::printf("flush_ms %.2f ms\n", f.flush);
    std::printf("dd_fsync_rename_ms %.2f ms\n", f.dd);
    std::printf("flush_over_dd_ms %.2f ms\n", f.flush - f.dd);
    return 0;
}
