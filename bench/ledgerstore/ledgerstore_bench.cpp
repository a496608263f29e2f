// bench_ledgerstore FOLDER: one recording (copy, mint, encode, atomic write
// with fsync, read-back) on ledgers of 10,000 and 100,000 operations, beside
// the same run's write+fsync+read-back of the same bytes plus the engine's
// encode; and merging a 1,000-operation pull into the 100,000 one.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "MediaLedger/Ledger.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "Platform/Defaults.hpp"
#include "support/TestAccount.hpp"
#include "OrlenAccount/SignInBinding.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Timeline.hpp"
#include "support/LedgerBench.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

using bench::household;
using bench::IdleTransport;
using bench::medianMs;
using bench::NoMarks;

void print(const char* figure, double value, const char* unit) { std::printf("%s %.2f %s\n", figure, value, unit); }

// Members are built in this order and destroyed in reverse: `signedIn` takes `defaults` and
// `center`, `account` takes `signedIn.kit`, and `ledger` is made last from the others, so it goes
// first. Moving a member above one it uses would hand out an object not yet built.
struct Store {
    NotificationCenter center;
    Defaults defaults{"bench", fs::temp_directory_path(), Defaults::Mode::Memory};
    test::TestAccount signedIn{defaults, center, {"https://127.0.0.1:9"}};
    AccountSession account{signedIn.kit};
    IdleTransport transport;
    NoMarks marks;
    std::unique_ptr<MacLedger> ledger;

    Store(const fs::path& support, const LedgerDocument& document) {
        signedIn.signIn("token", "bench@example.com", "sync");
        const std::string key = *SignInBinding::accountOf("bench@example.com");
        // The document goes to disk under the account's key before the `MacLedger` over the same
        // folder is made; the merge in `main` passes the key of the same address.
        AtomicFile::write(support / ("ledger-account-" + key + ".json"), document.canonicalJSON());
        ledger = std::make_unique<MacLedger>(MacLedger::Options{support, account, center,
                                                                std::make_shared<ManualTimeline>(1'900'000'000.0),
                                                                transport, marks});
    }
};

// `name` is both the subfolder and the tail of the figures: "10k" works in FOLDER/10k and prints
// `record_one_10k_ms`.
void recording(const fs::path& folder, std::size_t count, const char* name) {
    fs::path support = folder / name;
    fs::create_directories(support);
    Store store(support, household(count, "mac-00000000000", 1'700'000'000));
    int n = 0;
    // The last argument grows with each call, so no two recordings have the same arguments.
    const double record = medianMs(15, [&] { store.ledger->noteWatch("netflix", "Bench", "2026-12-14", ++n); });
    // The floor: the engine's encode of the same ledger and the same bytes
    // written, flushed and read back.
    const fs::path file = support / "floor.json";
    // Runs after the recordings, so the bytes are those of the ledger they have already grown. The
    // encode is inside the timed work, and a differing read-back is only reported on stderr.
    const double floor = medianMs(15, [&] {
        std::string bytes = store.ledger->ledger().canonicalJSON();
        AtomicFile::write(file, bytes);
        if (AtomicFile::read(file) != bytes) std::fprintf(stderr, "floor read back differently\n");
    });
    std::string figure = std::string("record_one_") + name + "_ms";
    print(figure.c_str(), record, "ms");
    figure = std::string("encode_write_fsync_readback_") + name + "_ms";
    print(figure.c_str(), floor, "ms");
    figure = std::string("record_overhead_") + name + "_ms";
    // A difference of two separate medians, not a median of differences: 12.0 and 10.5 give 1.5,
    // and noise can push a small overhead below zero.
    print(figure.c_str(), record - floor, "ms");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_ledgerstore FOLDER\n");
        return 2;
    }
    const fs::path folder = argv[1];
    recording(folder, 10'000, "10k");
    recording(folder, 100'000, "100k");

    // A pull of 1,000 operations of another computer into the large ledger.
    const fs::path support = folder / "merge";
    fs::create_directories(support);
    Store store(support, household(100'000, "mac-00000000000", 1'700'000'000));
    const std::string key = *SignInBinding::accountOf("bench@example.com");
    std::vector<double> times;
    // Round 0 is a warm-up, which leaves five samples. The ledger is kept between rounds, so with
    // every pull merged in full the last round starts from 105,000 operations.
    for (int run = 0; run < 6; ++run) {
        // The round's digit ends the device name, so each pull comes from a device the ledger has
        // not met; a repeated pull would add nothing new. It is built before the clock starts.
        LedgerDocument pulled = household(1'000, "mac-1111111111" + std::to_string(run), 1'800'000'000);
        auto start = std::chrono::steady_clock::now();
        const std::int64_t added = store.ledger->mergeFromAccount(pulled, key);
        double ms = bench::elapsedMs(start, std::chrono::steady_clock::now());
        // A short merge is reported, but its time still counts.
        if (added != static_cast<std::int64_t>(pulled.ops.size())) std::fprintf(stderr, "merged %lld\n", (long long)added);
        if (run > 0) times.push_back(ms);
    }
    print("merge_pull_1000_into_100k_ms", bench::median(times), "ms");
    return 0;
}
