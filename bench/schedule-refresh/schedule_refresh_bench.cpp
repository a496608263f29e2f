// bench_schedule_refresh FOLDER: the Up Next store's full schedule refresh of
// 50 followed shows against loopback TMDB and TVmaze fakes that keep the
// services' limits (TVmaze 20 calls in any 10 s, TMDB 40 in any second, 429
// past them), with the program's TVmaze pacing; beside it, the floor of the
// same 50 TVmaze calls at that pace, made by one curl process in the same
// run. Before it, the median of rebuilding the follow offers from an
// evidence record of 2,000 keys (with the argument "offers", that alone).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "ChannelModel/ChannelCatalog.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "MediaMetadata/TVmaze.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Timeline.hpp"
#include "UpNext/LocalDays.hpp"
#include "UpNext/ShowsFile.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "UpNext/UpNextRun.hpp"
#include "UpNext/UpNextSettings.hpp"
#include "support/FakeService.hpp"
#include "support/LedgerBench.hpp"
#include "support/NoHistory.hpp"
#include "support/TestAccount.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

using bench::IdleTransport;
using bench::medianMs;
using bench::NoMarks;

// The fixed present of the ledger, the store and the made-up dates, so the data is the same on
// each run. Durations are measured with seconds() instead.
constexpr double kNow = 1'900'000'000.0;
constexpr int kShows = 50;

// Steady time from an arbitrary start; only differences between two readings mean anything.
double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A service's limit: at most `calls` in any `window` seconds; counts refusals.
class Limit {
public:
    Limit(std::size_t calls, double window) : calls_(calls), window_(window) {}
    // A sliding window over the admitted calls. With 20 calls in 10 s, twenty at 0 s fill it, one
    // at 9.9 s is refused, and at 10.0 s the old ones drop out and a call passes. A refused call
    // is not recorded, so retrying does not lengthen the wait.
    bool admit() {
        std::lock_guard hold(lock_);
        // Read under the lock, so times enter the queue in order and the front is the oldest.
        const double now = seconds();
        while (!at_.empty() && now - at_.front() >= window_) at_.pop_front();
        if (at_.size() >= calls_) {
            ++refused_;
            return false;
        }
        at_.push_back(now);
        return true;
    }
    int refused() {
        std::lock_guard hold(lock_);
        return refused_;
    }

private:
    std::mutex lock_;
    std::size_t calls_;
    double window_;
    // Times of admitted calls, oldest first; never more than calls_ of them.
    std::deque<double> at_;
    int refused_ = 0;
};

// A show with twenty weekly episodes around kNow: number 10 airs on that day, number 1 63 days
// before and number 20 70 days after, so the schedule has both past and coming dates.
std::string tvmazeShow(int id) {
    std::string episodes;
    for (int n = 1; n <= 20; ++n) {
        if (n > 1) episodes += ",";
        episodes += R"({"season":1,"number":)" + std::to_string(n) + R"(,"name":"E","airdate":")" +
                    LocalDays().isoDate(kNow + (n - 10) * 7 * 86400.0) + "\"}";
    }
    return R"({"id":)" + std::to_string(id) + R"(,"name":"Show )" + std::to_string(id) +
           R"(","status":"Running","network":{"name":"HBO"},"_embedded":{"episodes":[)" + episodes + "]}}";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_schedule_refresh <work folder>\n");
        return 2;
    }
    const fs::path support = argv[1];
    fs::create_directories(support);

    // The route handlers keep references to these, so they are declared before the services and
    // outlive them.
    Limit tvmazeLimit(20, 10), tmdbLimit(40, 1);
    test::FakeService tmdb, tvmaze;
    // Show i has the number 1000 + i at one service and 2000 + i at the other, so show 3 is
    // /3/tv/1003 and /shows/2003. The bodies are captured by value because they end with each turn
    // of the loop.
    for (int i = 0; i < kShows; ++i) {
        const std::string tmdbBody =
            R"({"id":)" + std::to_string(1000 + i) + R"(,"name":"Show )" + std::to_string(i) + R"(","status":"Returning Series"})";
        tmdb.route("/3/tv/" + std::to_string(1000 + i), [&tmdbLimit, tmdbBody](const test::FakeRequest&, std::size_t) {
            return tmdbLimit.admit() ? test::FakeReply::json(tmdbBody) : test::FakeReply::withStatus(429);
        });
        const std::string tvBody = tvmazeShow(2000 + i);
        tvmaze.route("/shows/" + std::to_string(2000 + i), [&tvmazeLimit, tvBody](const test::FakeRequest&, std::size_t) {
            return tvmazeLimit.admit() ? test::FakeReply::json(tvBody) : test::FakeReply::withStatus(429);
        });
    }

    NotificationCenter center;
    Defaults defaults("bench-schedule", support, Defaults::Mode::Memory);
    defaults.set(UpNextSettings::autoFollow.key(), false);
    test::TestAccount signedOut(defaults, center, {"https://127.0.0.1:9"});
    AccountSession account(signedOut.kit);
    // Nothing here moves this timeline, so the day stays the same through the refresh, while the
    // service clients get the system clock.
    auto time = std::make_shared<ManualTimeline>(kNow);
    IdleTransport transport;
    NoMarks marks;
    MacLedger ledger(MacLedger::Options{support, account, center, time, transport, marks});
    ledger.migrateIfNeeded(support / ShowsFile::fileName, support / EvidenceRecord::fileName);

    std::vector<FollowedShow> shows;
    for (int i = 0; i < kShows; ++i) {
        FollowedShow s;
        s.tmdbID = 1000 + i;
        s.name = "Show " + std::to_string(i);
        s.channelID = "netflix";
        s.addedHow = "search";
        s.addedAt = kNow;
        s.tvmazeID = 2000 + i;
        // Each show goes into the ledger and into the shows file. The TVmaze number is only in the
        // file's record, as the seed has no place for it. This call must come before s is moved
        // from.
        ledger.follow(s.tmdbID, FollowedShowSeed{s.name, s.channelID, std::nullopt, s.addedHow});
        shows.push_back(std::move(s));
    }
    AtomicFile::write(support / ShowsFile::fileName, ShowsFile::encode(shows));

    // 2,000 evidence keys, each with a week of days, half of them offers.
    EvidenceRecord record;
    for (int k = 0; k < 2000; ++k) {
        const std::string key = "netflix|evidence show " + std::to_string(k);
        // Odd keys get 1500 s on each of the seven days and even ones 600 s, which splits the
        // 2,000 keys into two halves of 1,000.
        for (int d = 0; d < 7; ++d) record.seconds[key][LocalDays().isoDate(kNow - d * 86400.0)] = k % 2 ? 1500 : 600;
        record.urls[key] = "https://www.netflix.com/watch/" + std::to_string(k);
    }
    // Both files are in place before the store, which is given the same folder, is built.
    AtomicFile::write(support / EvidenceRecord::fileName, record.encode());

    ProviderCooldown cooldown;
    // The factories below may make several clients, but all the TVmaze ones share this pacer and
    // session, so the pace holds across them. The store's clients refer to both, so they must
    // outlive it.
    RequestPacer pacer(TVmaze::pacingFloor);
    auto session = TVmaze::over();
    LiveCheck::Clients clients;
    clients.tmdb = [&]() -> std::unique_ptr<TMDB> {
        auto base = *ServiceBase::parse(tmdb.origin());
        return std::make_unique<TMDB>("bench-key", TMDB::Endpoints{base, base}, cooldown, Clock::system());
    };
    clients.tvmaze = [&] {
        return std::make_unique<TVmaze>(session, pacer, *ServiceBase::parse(tvmaze.origin()), Clock::system());
    };
    clients.now = [&] { return time->wall(); };

    MeshRoutes routes;
    bench::NoHistory history;
    UpNextLedgerStore store(UpNextLedgerStore::Services{
        ledger, center, time, routes, support, UpNextRun{},
        [&](const std::string& id) { return ChannelCatalog::channel(id, defaults); }, "orlen.watchTick", clients,
        support / "live.txt", {}, history, defaults, WatchEvidence::publicDomains()});
    // The predicate is never true, so this turns the queue for the full 50 ms and lets work queued
    // by the setup run before the timing.
    MainQueue::runUntil([] { return false; }, 0.05);

    const double offers = medianMs(21, [&] { store.rebuildOffers(); });
    std::printf("rebuild_offers_ms %.3f ms\n", offers);
    std::printf("limit_rebuild_offers_ms 5 ms\n");
    // A count other than 1,000 means the figure was taken on different work; it is reported but
    // does not stop the run.
    if (store.offers->size() != 1000) std::fprintf(stderr, "%zu offers\n", store.offers->size());
    // "offers": that figure alone.
    if (argc > 2 && std::string(argv[2]) == "offers") return 0;

    const double start = seconds();
    store.refresh();
    // refresh() returns before the work is done, and the end shows in the refreshing flag. The
    // flag must be up when refresh() returns, or this wait would end at once.
    if (!MainQueue::runUntil([&] { return !store.refreshing.get(); }, 600)) {
        std::fprintf(stderr, "the refresh did not end\n");
        return 1;
    }
    const double refresh = seconds() - start;
    if (store.problem.get()) std::fprintf(stderr, "problem: %s\n", store.problem.get()->c_str());

    // Taken before curl runs, since its calls pass through the same TVmaze limit and would be
    // counted too.
    const int refused = tvmazeLimit.refused() + tmdbLimit.refused();

    // The same 50 TVmaze calls at the program's pace, from one curl process,
    // once the service's window has emptied.
    std::string urls;
    for (int i = 0; i < kShows; ++i) urls += " '" + tvmaze.origin() + "/shows/" + std::to_string(2000 + i) + "'";
    // Two calls a second just fit the limit of 20 in 10 s: the 21st starts at 10.0 s, when the
    // first has left the window. Fifty calls have 49 gaps of half a second, so the floor is at
    // least about 24.5 s.
    const std::string command = "curl -s --rate 2/s" + urls + " > /dev/null";
    // Ten seconds is the length of the TVmaze window; without the wait the refresh's last calls
    // would still count against curl.
    MainQueue::runUntil([] { return false; }, 10);
    const double curlStart = seconds();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "curl failed\n");
    const double floor = seconds() - curlStart;

    std::printf("refresh_s %.2f s\n", refresh);
    std::printf("floor_50_tvmaze_calls_s %.2f s\n", floor);
    // The limit follows the measured floor with a fifth added: a floor of 25 s allows 30 s.
    std::printf("limit_refresh_s %.2f s\n", floor * 1.2);
    std::printf("failed_by_429 %d calls\n", refused);
    std::printf("limit_failed_by_429 0 calls\n");
    return 0;
}
