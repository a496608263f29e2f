// bench_upnext_ics FOLDER: the release calendar of 100 followed shows (15
// events each) from a real Up Next store: republishICS beside libical writing
// the same calendar (icalcomponent_as_ical_string_r, the caller-owned form of
// icalcomponent_as_ical_string, over the tree libical parsed from our text
// once) and libical parsing the same text, then GET "/upnext.ics" from the library server on loopback
// beside `python3 -m http.server` and nginx serving the same bytes, one request
// per connection, with the same client in the same run. When nginx too takes
// longer than the 2 ms target at the 99th percentile, this machine cannot show
// the target (its stalls are longer than the reply): the figure then prints
// NOT MEASURED with both readings.
#include <libical/ical.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MediaLibrary/LibraryStore.hpp"
#include "MediaServe/MeshNode.hpp"
#include "OrlenAccount/AccountSession.hpp"
#include "OrlenApp/Ledger/MacLedger.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/NotificationCenter.hpp"
#include "Platform/Timeline.hpp"
#include "UpNext/LocalDays.hpp"
#include "UpNext/ShowsFile.hpp"
#include "UpNext/UpNextLedgerStore.hpp"
#include "support/LedgerBench.hpp"
#include "support/NoHistory.hpp"
#include "support/StaticPeer.hpp"
#include "support/LoopbackGet.hpp"
#include "support/TestAccount.hpp"

using namespace orlen;
namespace fs = std::filesystem;

namespace {

// A fixed moment, in seconds, which the manual timeline below also starts from. The airings are
// laid out around it, so the calendar does not depend on the day of the run.
constexpr double now = 1'800'000'000.0;
constexpr int showCount = 100;
// With the one past airing each show also gets, this makes 15 airings a show and 1,500 in all.
constexpr int upcoming = 14;

// The content lines of an iCalendar text, its folds taken out.
std::vector<std::string> contentLines(std::string text) {
    // A fold is a line end followed by one space, three characters in all; taking them out joins
    // "SUMM", fold, "ARY" into "SUMMARY". Unfolding has to come before the split, or each fold
    // would count as a line of its own.
    for (std::size_t at; (at = text.find("\r\n ")) != std::string::npos;) text.erase(at, 3);
    std::vector<std::string> lines;
    // Only lines closed by a line end are kept; text after the last one would not be listed.
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Unlike contentLines this leaves the folds in, so it measures the lines as they are written, in
// octets and without their line ends.
std::size_t longestLine(const std::string& text) {
    std::size_t longest = 0;
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        longest = std::max(longest, end - start);
    return longest;
}

// Makes one airing. A timed one carries a stamp and counts as a broadcast; an untimed one has just
// its date and counts as streaming, so the calendar holds both forms. The comma and semicolon in
// the name are characters iCalendar text must escape, which gives the writers that work to do.
TVmazeAiring airing(int number, double at, bool timedAiring, const LocalDays& local) {
    TVmazeAiring a;
    a.season = 3;
    a.number = number;
    a.name = "Episode " + std::to_string(number) + ", the one; with a name";
    a.airDate = local.isoDate(at);
    if (timedAiring) {
        a.airstamp = utcStamp(at);
        a.hasTime = true;
    }
    a.kind = timedAiring ? TVmazeAiring::Kind::broadcast : TVmazeAiring::Kind::streaming;
    a.outlet = "A Network";
    a.country = "US";
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_upnext_ics FOLDER\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const fs::path support = folder / "support";
    const fs::path served = folder / "served";
    fs::create_directories(support);
    fs::create_directories(served);
    NotificationCenter center;
    Defaults defaults("bench-upnext-ics", support, Defaults::Mode::Memory);
    // The account's address is on loopback, so this test account does not point at an outside
    // service.
    test::TestAccount signedOut(defaults, center, {"https://127.0.0.1:9"});
    AccountSession account(signedOut.kit);
    auto time = std::make_shared<ManualTimeline>(now);
    bench::IdleTransport transport;
    bench::NoMarks marks;
    MacLedger ledger(MacLedger::Options{support, account, center, time, transport, marks});
    // The migration is given the shows file's path before that file is written below, so in a
    // fresh folder it finds no earlier shows to bring over.
    ledger.migrateIfNeeded(support / ShowsFile::fileName, support / "watch-days.json");

    LocalDays local;
    std::vector<FollowedShow> shows;
    for (int i = 0; i < showCount; ++i) {
        FollowedShow s;
        s.tmdbID = 5000 + i;
        s.name = "Show " + std::to_string(i) + ": the long name, with punctuation; and more";
        // Half the shows use a channel the lookup below knows and half one it does not, so the
        // store meets both answers.
        s.channelID = i % 2 ? "netflix" : "site-1a2b3c4d";
        s.addedHow = "search";
        s.addedAt = now - 1000 + i;
        s.scheduleOKAt = now - 100;
        // Airing 1 lies seven days back. The loop below adds numbers 2 to 15 on days 1 to 14
        // ahead, seven of them timed and seven not.
        s.lastAiring = airing(1, now - 7 * 86400, i % 2 == 0, local);
        // The list is optional and has to be created before anything can be added to it.
        s.airings.emplace();
        for (int n = 0; n < upcoming; ++n) s.airings->push_back(airing(2 + n, now + (n + 1) * 86400.0, n % 2 == 0, local));
        // The ledger is told of the show while its name and channel are still in `s`; the next
        // line moves them away.
        ledger.follow(s.tmdbID, FollowedShowSeed{s.name, s.channelID, std::nullopt, s.addedHow});
        shows.push_back(std::move(s));
    }
    // Written after all the shows are in the ledger and before the store is made over the same
    // folder, so the two agree on what is followed when the store starts.
    AtomicFile::write(support / ShowsFile::fileName, ShowsFile::encode(shows));

    // One table of routes is shared by the store and the library server, which is how the store's
    // calendar comes to be served at /upnext.ics.
    auto routes = std::make_shared<MeshRoutes>();
    bench::NoHistory history;
    LiveCheck::Clients live;
    UpNextLedgerStore store(UpNextLedgerStore::Services{
        ledger, center, time, *routes, support, UpNextRun{},
        [](const std::string& id) {
            std::optional<Channel> c;
            if (id == "netflix") c = Channel{.id = "netflix", .name = "Netflix"};
            return c;
        },
        "orlen.watchTick", live, support / "live.txt", {}, history, defaults, {}});

    std::vector<double> publish;
    // 101 calls with the first left out as a warm-up, which leaves the 100 named in the output.
    for (int i = 0; i < 101; ++i) {
        auto start = std::chrono::steady_clock::now();
        store.republishICS();
        double ms = bench::elapsedMs(start, std::chrono::steady_clock::now());
        if (i > 0) publish.push_back(ms);
    }
    const std::string text = store.calendarText();
    std::size_t events = 0;
    for (auto at = text.find("BEGIN:VEVENT"); at != std::string::npos; at = text.find("BEGIN:VEVENT", at + 1)) ++events;

    // Freeing the parsed tree is inside the timed work, so the parse figure includes it.
    const double parse = bench::medianMs(20, [&] {
        icalcomponent* calendar = icalparser_parse_string(text.c_str());
        if (calendar) icalcomponent_free(calendar);
    });
    // libical's writer over the same calendar, as its parser reads our text.
    icalcomponent* tree = icalparser_parse_string(text.c_str());
    if (!tree) return 1;
    std::string written;
    std::vector<double> writes;
    for (int i = 0; i < 21; ++i) {
        auto start = std::chrono::steady_clock::now();
        // This form returns memory the caller owns, so each round frees its text. The time is
        // taken before the copy and the free, so neither counts.
        char* out = icalcomponent_as_ical_string_r(tree);
        double ms = bench::elapsedMs(start, std::chrono::steady_clock::now());
        if (i > 0) writes.push_back(ms);
        if (i == 0 && out) written = out;
        std::free(out);
    }
    icalcomponent_free(tree);
    // Both texts are unfolded first, since two writers may fold the same line at different places
    // and that is not a difference in content.
    const auto ourLines = contentLines(text), theirLines = contentLines(written);
    // Starts from the difference in length, then adds one for each unequal pair. With 10 and 12
    // lines and 3 unequal pairs among the first 10 the result is 5. Pairs go by position, so a
    // line added early also shifts those after it into the count.
    std::size_t differ = std::max(ourLines.size(), theirLines.size()) - std::min(ourLines.size(), theirLines.size());
    for (std::size_t i = 0; i < std::min(ourLines.size(), theirLines.size()); ++i) differ += ourLines[i] != theirLines[i];

    // The stream is a temporary, so the file is written out and closed by the end of this
    // statement, before the two static servers are started over its folder.
    std::ofstream(served / "upnext.ics", std::ios::binary) << text;
    auto libraryFile = LibraryStore::open(folder / "library.sqlite");
    if (!libraryFile) return 1;
    MeshNode node(**libraryFile, "bench", folder, routes, std::make_shared<MeshStreamClock>(Clock::system()));
    // Port 0 lets the system choose a free port, so the real number has to be read back after the
    // start; a port still at 0 counts as a failed start.
    if (!node.start(0, true, false) || node.port() == 0) return 1;

    bench::PythonStaticServer peer(served, "/upnext.ics");
    const std::uint16_t peerPort = peer.port();
    bench::NginxStaticServer nginx(served, folder / "nginx", "/upnext.ics");

    // Request by request in turn, so that both servers meet the same moments
    // of a shared machine; the first 50 of each warm up.
    const int requests = 2000;
    bench::GetTimes ours, theirs, plain;
    for (int i = 0; i < requests + 50; ++i) {
        // The last argument says whether the time is kept. It is false for the first 50 requests,
        // so 2,050 are sent to each server and 2,000 count.
        ours.once(node.port(), "/upnext.ics", i >= 50);
        theirs.once(peerPort, "/upnext.ics", i >= 50);
        if (nginx.running()) plain.once(nginx.port(), "/upnext.ics", i >= 50);
    }
    node.stop();

    std::printf("feed_events %zu events\n", events);
    std::printf("feed_bytes %zu bytes\n", text.size());
    std::printf("ics_ms %.3f ms (median of 100 republishICS; p99 %.3f)\n", bench::median(publish),
                bench::percentile(publish, 0.99));
    std::printf("limit_ics_ms 5 ms\n");
    std::printf("libical_write_ms %.3f ms (peer: icalcomponent_as_ical_string_r of the same calendar, median of 20; "
                "p99 %.3f)\n",
                bench::median(writes), bench::percentile(writes, 0.99));
    std::printf("feed_longest_line %zu octets\n", longestLine(text));
    std::printf("libical_write_bytes %zu bytes\n", written.size());
    std::printf("libical_write_longest_line %zu octets\n", longestLine(written));
    std::printf("libical_write_lines_differ %zu lines (content lines, unfolded, of %zu)\n", differ, ourLines.size());
    std::printf("libical_parse_ms %.3f ms (peer: icalparser_parse_string of the same text, median of 20)\n", parse);
    // Times are only comparable if every server sent the whole calendar, so a size that differs
    // from the text is reported. nginx gets the same check further down.
    if (ours.bytes != text.size() || theirs.bytes != text.size())
        std::printf("served_bytes_differ ours %zu peer %zu of %zu\n", ours.bytes, theirs.bytes, text.size());
    constexpr double limitP99 = 2.0;
    const double p99 = bench::percentile(ours.ms, 0.99);
    std::printf("get_p50_ms %.3f ms\n", bench::percentile(ours.ms, 0.5));
    // With nginx at 2.6 ms and ours at 2.9 ms the figure is not measured; with nginx at 0.8 ms the
    // same 2.9 ms is printed as ours. Without nginx our reading is printed as it is.
    if (nginx.running() && bench::percentile(plain.ms, 0.99) > limitP99)
        std::printf("get_p99_ms NOT MEASURED: nginx serving the same bytes to the same client in the same run also "
                    "misses %.0f ms (nginx p99 %.3f ms; ours %.3f ms, %d GETs, a connection each)\n",
                    limitP99, bench::percentile(plain.ms, 0.99), p99, requests);
    else
        std::printf("get_p99_ms %.3f ms (%d GETs, a connection each)\n", p99, requests);
    std::printf("peer_python_http_server_p50_ms %.3f ms\n", bench::percentile(theirs.ms, 0.5));
    std::printf("peer_python_http_server_p99_ms %.3f ms\n", bench::percentile(theirs.ms, 0.99));
    // Without nginx its list of times is empty, so its percentiles are taken only when it is
    // running.
    if (nginx.running()) {
        if (plain.bytes != text.size()) std::printf("served_bytes_differ nginx %zu of %zu\n", plain.bytes, text.size());
        std::printf("peer_nginx_p50_ms %.3f ms\n", bench::percentile(plain.ms, 0.5));
        std::printf("peer_nginx_p99_ms %.3f ms\n", bench::percentile(plain.ms, 0.99));
    } else {
        std::printf("peer_nginx_p99_ms NOT MEASURED: nginx is not installed (scripts/bench-packages)\n");
    }
    std::printf("limit_get_p99_ms %.0f ms\n", limitP99);
    return 0;
}
