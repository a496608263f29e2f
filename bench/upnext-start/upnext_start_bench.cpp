// bench_upnext_start FOLDER: the Up Next store made and let go over a ledger
// that follows 200 shows and a matching shows file of about 5 MB (one show
// with 15,000 episodes, the others with 40), beside Python's reading of the
// same file (json.load alone, in one interpreter), medians of the runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ChannelModel/Channel.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Timeline.hpp"
#include "UpNext/ShowsFile.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "UpNext/UpNextRun.hpp"
#include "support/TestAccount.hpp"
#include "support/LedgerBench.hpp"
#include "support/NoHistory.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

using bench::IdleTransport;
using bench::medianMs;
using bench::NoMarks;

// Builds 200 shows in memory, follows each in the ledger and writes the same list to the shows
// file, so that ledger and file agree before a store is made. Each timed run then makes a store
// over that one ledger and folder, notes how many shows it lists and destroys it. Python parses
// the same file afterwards, and the last figure is the ratio of the two medians.
std::vector<TVmazeAiring> episodes(int count) {
    std::vector<TVmazeAiring> list;
    list.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        TVmazeAiring a;
        // Seasons hold 24 episodes: entry 50 is season 3, number 3.
        a.season = 1 + i / 24;
        a.number = 1 + i % 24;
        a.name = "The episode called number " + std::to_string(i);
        // Entry 50 gives 2015-06-10. Years stay within 2010 to 2024, months within 01 to 09 and
        // days within 10 to 19, so each date is valid, but they do not ascend and they repeat
        // after 90 entries.
        a.airDate = "20" + std::to_string(10 + i % 15) + "-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10);
        a.airstamp = *a.airDate + "T02:00:00+00:00";
        a.hasTime = true;
        a.kind = TVmazeAiring::Kind::broadcast;
        a.outlet = "A Broadcast Network";
        a.country = "US";
        list.push_back(std::move(a));
    }
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_upnext_start FOLDER\n");
        return 2;
    }
    const fs::path support = fs::path(argv[1]) / "support";
    fs::create_directories(support);
    NotificationCenter center;
    Defaults defaults("bench-upnext", support, Defaults::Mode::Memory);
    test::TestAccount signedOut(defaults, center, {"https://127.0.0.1:9"});
    AccountSession account(signedOut.kit);
    auto time = std::make_shared<ManualTimeline>(1'900'000'000.0);
    IdleTransport transport;
    NoMarks marks;
    MacLedger ledger(MacLedger::Options{support, account, center, time, transport, marks});
    // In a new folder neither file exists yet; the shows file is written only after the follows
    // below.
    ledger.migrateIfNeeded(support / ShowsFile::fileName, support / "watch-days.json");

    std::vector<FollowedShow> shows;
    for (int i = 0; i < 200; ++i) {
        FollowedShow s;
        s.tmdbID = 1000 + i;
        s.name = "Show " + std::to_string(i);
        s.channelID = "netflix";
        s.posterPath = "/poster.jpg";
        s.addedHow = "search";
        s.addedAt = 1'800'000'000.0 + i;
        s.scheduleOKAt = 1'890'000'000.0;
        s.tvmazeID = 50'000 + i;
        // Together 15,000 + 199 x 40 = 22,960 episodes.
        s.allEpisodes = episodes(i == 0 ? 15'000 : 40);
        // Copies the last three episodes, entries 37 to 39 of 40. The parentheses matter: braces
        // would make a vector of two iterators.
        s.airings = std::vector(s.allEpisodes->end() - 3, s.allEpisodes->end());
        s.lastAiring = s.allEpisodes->front();
        // The ledger's seed is taken from the show before the move below empties it.
        ledger.follow(s.tmdbID, FollowedShowSeed{s.name, s.channelID, s.posterPath, s.addedHow});
        shows.push_back(std::move(s));
    }
    const fs::path file = support / ShowsFile::fileName;
    // Must come before the first store is made, as the stores are given this folder.
    AtomicFile::write(file, ShowsFile::encode(shows));

    MeshRoutes routes;
    bench::NoHistory history;
    auto make = [&] {
        LiveCheck::Clients live;
        return std::make_unique<UpNextLedgerStore>(UpNextLedgerStore::Services{
            ledger, center, time, routes, support, UpNextRun{},
            [](const std::string&) { return std::optional<Channel>(); }, "orlen.watchTick", live,
            support / "live.txt", {}, history, defaults, {}});
    };
    // Kept outside the timed function so the count can be checked afterwards; a wrong count is
    // reported but does not stop the run.
    std::size_t listed = 0;
    const double start = medianMs(9, [&] {
        auto store = make();
        listed = store->shows->size();
    });
    if (listed != 200) std::fprintf(stderr, "the store listed %zu shows\n", listed);

    // Python's json.load of the same file, timed inside one interpreter (its
    // start-up, seconds on a loaded machine, is not the reading's).
    const std::string python =
        "python3 -c \"import json, time, statistics\n"
        "def once():\n"
        "    t = time.perf_counter(); json.load(open('" + file.string() + "')); return time.perf_counter() - t\n"
        "once()\n"
        "print(statistics.median(once() * 1000 for _ in range(9)))\"";
    // The script's first reading is thrown away as a warm-up. The nine that count are multiplied
    // by 1000, so they are in milliseconds like the store's nine.
    double reference = 0;
    if (FILE* out = ::popen(python.c_str(), "r")) {
        if (std::fscanf(out, "%lf", &reference) != 1) std::fprintf(stderr, "python printed no time\n");
        ::pclose(out);
    }
    std::printf("shows_file_bytes %.0f bytes\n", static_cast<double>(fs::file_size(file)));
    std::printf("start_ms %.2f ms\n", start);
    std::printf("python_json_load_ms %.2f ms\n", reference);
    // Above 1 the store is the slower: 60 ms against 40 ms prints 1.50.
    std::printf("start_over_python %.2f x\n", start / reference);
    return 0;
}
