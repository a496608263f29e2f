// bench_comingsoon_model FOLDER: the Coming Soon model over 100 followed
// shows of 100 airings each and 100 arrivals: a store change to the new feed
// (through the debounce, on the real main loop), rebuild and refilter, then
// GET "/comingsoon.json" from the library server on loopback beside `python3
// -m http.server` serving the same bytes, one request per connection, with
// the same client in the same run.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ComingSoonScreen/ComingSoonModel.hpp"
#include "MediaLibrary/LibraryStore.hpp"
#include "MediaServe/MeshNode.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/Clock.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Keychain.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Timeline.hpp"
#include "UpNext/LocalDays.hpp"
#include "UpNext/ShowsFile.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "support/LedgerBench.hpp"
#include "support/LoopbackGet.hpp"
#include "support/NoHistory.hpp"
#include "support/StaticPeer.hpp"
#include "support/TestAccount.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

constexpr int showCount = 100;
constexpr int airingsPerShow = 100;

// Season and kind follow from the number alone: 19 gives season 1, 20 gives season 2 and 100 gives
// season 6, with odd numbers broadcast and even ones streaming. Numbers run on across seasons
// instead of starting again at 1.
TVmazeAiring airing(int number, double at, const LocalDays& local) {
    TVmazeAiring a;
    a.season = 1 + number / 20;
    a.number = number;
    a.name = "Episode " + std::to_string(number) + ", the one with a longer name, told in full";
    a.airDate = local.isoDate(at);
    a.kind = number % 2 ? TVmazeAiring::Kind::broadcast : TVmazeAiring::Kind::streaming;
    a.outlet = "A Network";
    a.country = "US";
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        // Exit status 2 means a wrong call; a library or server that fails to start gives 1
        // further down, before any figure is printed.
        std::fprintf(stderr, "usage: bench_comingsoon_model FOLDER\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const fs::path support = folder / "support";
    // Kept apart from support because the Python peer serves this whole folder, which should hold
    // the snapshot file alone.
    const fs::path served = folder / "served";
    fs::create_directories(support);
    fs::create_directories(served);
    NotificationCenter center;
    Defaults defaults("bench-comingsoon-model", support, Defaults::Mode::Memory);
    test::TestAccount signedOut(defaults, center, {"https://127.0.0.1:9"});
    AccountSession account(signedOut.kit);
    auto system = Timeline::system();
    const double now = system->wall();
    // The ledger and both stores take this hand-moved clock, which nothing here advances, while
    // the model takes the system timeline, so its debounce runs out in real time.
    auto storeTime = std::make_shared<ManualTimeline>(now);
    bench::IdleTransport transport;
    bench::NoMarks marks;
    MacLedger ledger(MacLedger::Options{support, account, center, storeTime, transport, marks});
    ledger.migrateIfNeeded(support / ShowsFile::fileName, support / "watch-days.json");

    LocalDays local;
    std::vector<FollowedShow> shows;
    for (int i = 0; i < showCount; ++i) {
        FollowedShow s;
        s.tmdbID = 5000 + i;
        s.name = "Show " + std::to_string(i);
        s.channelID = i % 2 ? "netflix" : "hulu";
        s.addedHow = "search";
        // Show 0 is the oldest and each next one is a second younger, from now - 1000 to now -
        // 901.
        s.addedAt = now - 1000 + i;
        s.scheduleOKAt = now - 100;
        // Gives the show an empty list first, which the pushes through -> below need.
        s.airings.emplace();
        // One airing a week: n = 0 lies 95 weeks back, n = 95 at now and n = 99 four weeks ahead.
        // Each show runs 10 minutes later than the one before, up to 16.5 hours for show 99, so
        // every show has 95 airings in the past and five at or after now.
        for (int n = 0; n < airingsPerShow; ++n)
            s.airings->push_back(airing(n + 1, now + (n - airingsPerShow + 5) * 7 * 86400.0 + i * 600, local));
        shows.push_back(std::move(s));
    }
    std::vector<StreamingAvailabilityArrival> arriving;
    for (int i = 0; i < 100; ++i) {
        StreamingAvailabilityArrival a;
        a.showID = "sa" + std::to_string(i);
        a.title = "Film " + std::to_string(i);
        a.tmdbMovieID = 9000 + i;
        a.serviceID = "netflix";
        a.serviceName = "Netflix";
        a.channelID = "netflix";
        // Steps of 20,000 s, about 5.6 hours: i = 0 is 4.6 days ago, i = 20 is now and i = 99 is
        // 18.3 days ahead, so 20 arrivals are already past.
        a.timestamp = static_cast<std::int64_t>(now) + (i - 20) * 20'000;
        arriving.push_back(a);
    }

    // Shared by the store, the model and, further down, the node that answers the GETs.
    auto routes = std::make_shared<MeshRoutes>();
    bench::NoHistory history;
    LiveCheck::Clients live;
    // Knows a single id. The odd-numbered shows and all the arrivals carry it; the even-numbered
    // shows get nullopt.
    const auto channelOf = [](const std::string& id) {
        std::optional<Channel> c;
        if (id == "netflix") c = Channel{.id = "netflix", .name = "Netflix", .startURL = "https://www.netflix.com/"};
        return c;
    };
    UpNextLedgerStore store(UpNextLedgerStore::Services{ledger, center, storeTime, *routes, support, UpNextRun{},
                                                        channelOf, "orlen.watchTick", live, support / "live.txt", {},
                                                        history, defaults, {}});
    ArrivalsStore::Services arrivalServices;
    arrivalServices.support = support;
    arrivalServices.transport = StreamingAvailability::over();
    arrivalServices.setup.base = *ServiceBase::parse("http://127.0.0.1:9");
    arrivalServices.setup.keychain = std::make_shared<MemoryKeychain>();
    arrivalServices.log = [](std::string_view) {};
    ArrivalsStore arrivals(storeTime, std::move(arrivalServices));
    // The condition never holds, so this just turns the main loop for 0.2 s. Work queued while the
    // stores were made gets its turn before the lists below are set.
    MainQueue::runUntil([] { return false; }, 0.2);
    store.shows = shows;
    arrivals.arrivals = arriving;

    ComingSoonTrace trace(false, system, folder / "trace.txt");
    ComingSoonModel model(ComingSoonModel::Services{store, arrivals, ledger, *routes, system, defaults, channelOf,
                                                    ChannelSearch::publicSites(), ComingSoonModel::hostCalendar,
                                                    ComingSoonSources{}, trace, std::nullopt,
                                                    [](const std::string&) {}});

    // A store change to the feed it gives, through the debounce.
    std::vector<double> change;
    // Round 0 is a warm-up left out of the figures, so ten times are kept.
    for (int i = 0; i < 11; ++i) {
        MainQueue::runUntil([] { return false; }, 0.2);  // no change pending
        // Read once the loop has settled, so the wait below ends on a rebuild that follows this
        // round's change and not on a leftover one.
        const int before = model.rebuilds();
        auto start = std::chrono::steady_clock::now();
        // Copied from the untouched list, so round i renames show i and gives show i - 1 its old
        // name back: the value set differs from the last one every time. The copy is inside the
        // timed span.
        auto changed = shows;
        changed[i].name += " (renamed)";
        store.shows = changed;
        // The debounce can only fire while the main loop turns, so the wait runs it, for 10 s at
        // most.
        MainQueue::runUntil([&] { return model.rebuilds() > before; }, 10);
        double took = bench::elapsedMs(start, std::chrono::steady_clock::now());
        if (i > 0) change.push_back(took);
    }
    // Called directly, so the debounce is not in this figure.
    const double rebuild = bench::medianMs(21, [&] { model.rebuild(); });
    // Its parts: the snapshot of the stores and its encoding.
    const double snapshotMs = bench::medianMs(21, [&] { (void)model.snapshot(now); });
    // Kept so that the encoding is timed without the making of the snapshot.
    const auto snapshot = model.snapshot(now);
    const double encodeMs = bench::medianMs(21, [&] { (void)snapshot.encoded(); });
    bool films = false;
    // The flag flips on each call, so from the second call on every assignment changes the filter;
    // setting the same value again might time no work.
    const double refilter = bench::medianMs(21, [&] {
        model.filter = (films = !films) ? ComingSoonFilter::films : ComingSoonFilter::everything;
    });
    const std::string body = model.served();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // Python server starts. Binary mode keeps the bytes as they are.
    std::ofstream(served / "comingsoon.json", std::ios::binary) << body;

    auto libraryFile = LibraryStore::open(folder / "library.sqlite");
    if (!libraryFile) return 1;
    MeshNode node(**libraryFile, "bench", folder, routes, std::make_shared<MeshStreamClock>(Clock::system()));
    // Port 0 lets the system pick a free one, and port() then tells the GETs below where to
    // connect.
    if (!node.start(0, true, false) || node.port() == 0) return 1;
    bench::PythonStaticServer peer(served, "/comingsoon.json");
    const std::uint16_t peerPort = peer.port();
    const int requests = 300;
    bench::GetTimes ours, theirs;
    // 320 rounds, the first 20 uncounted while both servers warm up. The two take turns request by
    // request, so a slow spell of the machine falls on both.
    for (int i = 0; i < requests + 20; ++i) {
        ours.once(node.port(), "/comingsoon.json", i >= 20);
        theirs.once(peerPort, "/comingsoon.json", i >= 20);
    }
    node.stop();

    std::printf("feed_episodes %lld episodes (%zu days)\n", static_cast<long long>(model.feed->episodeCount),
                model.feed->days.size());
    std::printf("snapshot_bytes %zu bytes\n", body.size());
    std::printf("change_to_feed_ms %.3f ms (median of 10, the 120 ms debounce included; max %.3f)\n",
                bench::median(change), bench::percentile(change, 1.0));
    // Limits are printed beside their figures for the reader; nothing here compares them, and the
    // exit status stays 0 when one is exceeded.
    std::printf("limit_change_to_feed_ms 150 ms\n");
    std::printf("rebuild_ms %.3f ms (median of 21)\n", rebuild);
    std::printf("limit_rebuild_ms 16 ms\n");
    std::printf("rebuild_snapshot_ms %.3f ms (part of rebuild_ms)\n", snapshotMs);
    std::printf("rebuild_encode_ms %.3f ms (part of rebuild_ms)\n", encodeMs);
    std::printf("refilter_ms %.3f ms (median of 21)\n", refilter);
    std::printf("limit_refilter_ms 10 ms\n");
    // The times compare only if both servers sent the whole snapshot, so a different length gets a
    // line of its own; equal lengths print nothing.
    if (ours.bytes != body.size() || theirs.bytes != body.size())
        std::printf("served_bytes_differ ours %zu peer %zu of %zu\n", ours.bytes, theirs.bytes, body.size());
    std::printf("get_p50_ms %.3f ms\n", bench::percentile(ours.ms, 0.5));
    std::printf("p99_ms %.3f ms (%d GETs, a connection each)\n", bench::percentile(ours.ms, 0.99), requests);
    std::printf("peer_python_http_server_p50_ms %.3f ms\n", bench::percentile(theirs.ms, 0.5));
    std::printf("peer_python_http_server_p99_ms %.3f ms\n", bench::percentile(theirs.ms, 0.99));
    return 0;
}
