// bench_household: the program side of bench/household/run.
//   serve DIR DB PORTFILE   5,000 small media files in DIR indexed into DB and
//                           served on 127.0.0.1 (port written to PORTFILE)
//                           until SIGTERM
//   listing PORT            decode + unify of the server's "/library" (and the
//                           whole fetch), median ms of 50 runs
//   redraw                  the library pane's reads after each keystroke at
//                           20,000 items in 10 libraries, remembered and plain
//   progress FILE           a 10,000-row progress file: snapshot median ms,
//                           and one record
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <random>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "support/BenchStats.hpp"
#include "MediaLibrary/ProgressStore.hpp"
#include "MediaServe/MeshClient.hpp"
#include "MediaServe/MeshNode.hpp"
#include "MediaShell/LibraryViewModel.hpp"
#include "Platform/HttpClient.hpp"

using namespace orlen;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

// Runs one of four measurements, which main picks by the first word and the exact argument count;
// they share no state within the process. serve and listing work as a pair across two processes:
// serve writes the port number only after its node has started, so once the number is there
// listing can connect. redraw builds its data in memory and progress fills the file it is given,
// so neither needs the server. Figures go to stdout, and a failed step returns 1 before any figure
// is printed.
static int serve(const fs::path& dir, const fs::path& db, const fs::path& portFile) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // Threads inherit the signal mask of the thread that creates them, so the block has to come
    // before anything below can start one. A stop signal then stays pending for sigwait instead of
    // ending the process at once.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    fs::create_directories(dir);
    auto store = LibraryStore::open(db);
    if (!store) return 1;
    std::vector<MediaItem> items;
    const char* names[] = {"Harbour", "Evening", "Lights", "Tide", "Caf\xc3\xa9", "Blue", "North", "Glass"};
    for (int i = 0; i < 5000; ++i) {
        // The two words give 64 pairs and the number makes each name unique. For i = 13 the name
        // is "Blue Evening 13" and the file "Show 0 - S01E14 - Blue Evening 13.mkv". Every fifth
        // file is audio, so each show of 40 numbers has 32 episodes, with gaps at 1, 6, 11 and so
        // on.
        std::string name = std::string(names[i % 8]) + " " + names[(i / 8) % 8] + " " + std::to_string(i);
        auto p = dir / (i % 5 == 0 ? name + ".flac" : "Show " + std::to_string(i / 40) + " - S01E" +
                                                          std::to_string(i % 40 + 1) + " - " + name + ".mkv");
        std::ofstream(p) << "x";
        items.push_back(MediaItem{p.string(), i % 5 == 0 ? MediaKind::audio : MediaKind::video, 1, 0});
    }
    if (!(*store)->upsertAll(items)) return 1;
    MeshNode node(**store, "bench", dir, std::make_shared<MeshRoutes>(), std::make_shared<MeshStreamClock>(Clock::system()));
    node.servedRoots = {dir.string()};
    // The port can be read only after start, and a port of 0 counts as a failure because no client
    // could connect to it.
    if (!node.start(0, true, false) || node.port() == 0) return 1;
    std::ofstream(portFile) << node.port() << "\n";
    int signal = 0;
    // sigwait takes the pending signal on this thread, so node.stop() runs as ordinary code and
    // not inside a signal handler, where few calls are allowed.
    sigwait(&stop, &signal);
    node.stop();
    return 0;
}

static int listing(const std::string& port) {
    std::string base = "http://127.0.0.1:" + port;
    HttpClient client;
    // Fetched once, outside the loop, so the decode figure holds no network time.
    auto body = client.get({base + "/library", {}, 10, MeshClient::listingCap}).body;
    std::vector<double> decode, whole;
    std::size_t count = 0;
    for (int i = 0; i < 50; ++i) {
        auto t0 = Steady::now();
        auto library = MeshClient::library(body, base, "Den");
        if (!library) return 1;
        auto items = MeshClient::unified({*library});
        auto t1 = Steady::now();
        decode.push_back(bench::elapsedMs(t0, t1));
        count = items.size();
        auto t2 = Steady::now();
        // This second interval repeats the work from the request onwards, so its figure includes
        // the decode and unify steps timed above.
        auto fetched = MeshClient::fetchLibrary(base, "Den", 4);
        if (!fetched) return 1;
        auto all = MeshClient::unified({*fetched});
        whole.push_back(bench::elapsedMs(t2, Steady::now()));
    }
    std::printf("listing_entries %zu entries\n", count);
    std::printf("listing_decode_unify_5000 %.2f ms\n", bench::median(decode));
    std::printf("listing_fetch_decode_unify_5000 %.2f ms\n", bench::median(whole));
    return 0;
}

static int redraw() {
    // The fixed seed gives a build the same titles on every run, so figures from two runs compare
    // the same data.
    std::mt19937 random(7);
    const char* words[] = {"Harbour", "Evening", "Lights", "Tide", "Caf\xc3\xa9", "Blue", "North", "Glass", "AM\xc3\x89LIE",
                           "Track", "Heat", "Zulu", "apple", "Season", "Finale", "Pilot"};
    std::vector<PeerLibrary> libraries;
    for (int l = 0; l < 10; ++l)
        libraries.push_back({l == 9 ? "Dropbox" : "Computer " + std::to_string(l), "http://10.0.0." + std::to_string(l) + ":7070", {}});
    LibraryViewModel::WatchState state;
    for (int i = 0; i < 20000; ++i) {
        // Each library gets 2,000 entries. As 10 is even, libraries with an odd index get only odd
        // i and so hold no audio: i = 12 is audio in library 2, while the last library is all
        // video.
        auto& lib = libraries[static_cast<std::size_t>(i % 10)];
        MeshEntry e;
        e.id = "i" + std::to_string(i);
        e.title = std::string(words[random() % 16]) + " " + words[random() % 16] + " " + std::to_string(i % 300);
        e.kind = i % 4 == 0 ? "audio" : "video";
        e.size = 1;
        e.artwork = "/art/" + e.id;
        // i % 10 == 0 always lands in library 0, so all 2,000 watch records belong to "Computer
        // 0".
        if (i % 10 == 0) {
            PlaybackProgress p{ProgressPolicy::key(lib.peer, e.id), lib.peer, e.id, e.title, e.kind, 300, 3000,
                               static_cast<double>(i), false};
            state[p.key] = p;
        }
        // The move comes last because the progress record above still copies the id, title and
        // kind out of e.
        lib.entries.push_back(std::move(e));
    }
    LibraryViewModel model({"Dropbox"});
    // Work the model does when it takes in new data is timed here and printed as a figure of its
    // own, apart from the per-keystroke reads.
    auto t0 = Steady::now();
    model.update(libraries, {"Attic"});
    model.setWatchState(state);
    double updateMs = bench::elapsedMs(t0, Steady::now());
    const std::string typed = "harbour lights 1";
    std::vector<double> remembered, plain;
    // Adds up what the reads return and is printed at the end, so the compiler cannot drop them as
    // unused; stderr keeps it out of the figures.
    std::size_t sink = 0;
    for (int pass = 0; pass < 5; ++pass) {
        // The bound is inclusive: 16 typed characters give 17 searches, from the empty one to the
        // full text, and five passes give 85 samples of each kind.
        for (std::size_t n = 0; n <= typed.size(); ++n) {
            std::string search = typed.substr(0, n);
            auto a = Steady::now();
            // Setting the search is inside the interval, so the cost counts whether the model
            // filters here or at the first read.
            model.setSearch(search);
            sink += model.visibleItems().size() + model.keepWatching().size() + model.summary().size();
            for (auto& lib : libraries) sink += static_cast<std::size_t>(model.counts(lib.peer));
            remembered.push_back(bench::elapsedMs(a, Steady::now()));

            // The same reads by the plain rules: every read filters afresh.
            auto b = Steady::now();
            sink += LibraryViewModel::visibleItems(libraries, model.mode(), search).size();
            sink += LibraryViewModel::keepWatching(libraries, state).size();
            sink += LibraryViewModel::visibleItems(libraries, model.mode(), search).size();  // summary
            // Each of the ten libraries filters the whole list again to count its own items, so
            // one keystroke costs twelve full filters with the two above.
            for (auto& lib : libraries) {
                for (auto& item : LibraryViewModel::visibleItems(libraries, model.mode(), search))
                    sink += item.peer == lib.peer;
            }
            plain.push_back(bench::elapsedMs(b, Steady::now()));
        }
    }
    std::printf("redraw_reads_20000_items_p50 %.2f ms\n", bench::median(remembered));
    std::printf("redraw_reads_20000_items_max %.2f ms\n", bench::percentile(remembered, 1.0));
    std::printf("limit_redraw_reads_20000_items 8 ms\n");
    std::printf("uncached_redraw_reads_20000_items_p50 %.2f ms\n", bench::median(plain));
    std::printf("update_20000_items %.2f ms\n", updateMs);
    std::fprintf(stderr, "(%zu)\n", sink);
    return 0;
}

static int progress(const fs::path& file) {
    fs::remove(file);
    // The store is opened before the bulk insert because the bench creates no table itself.
    auto store = ProgressStore::open(file);
    if (!store) return 1;
    // The rows go in by one transaction of the bench's own: the store writes
    // each report alone, as a player reports it.
    {
        sqlite3* db = nullptr;
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return 1;
        // The recursive query counts i from 0 to 9999. Row 8 gets peer "Computer 1", item "i8" and
        // a key that joins the two with character 1. The julianday expression yields the current
        // time in seconds since 1970, the same for every row of the insert.
        const char* fill =
            "BEGIN; WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < 9999) "
            "INSERT INTO progress(key,peer,item_id,title,kind,position,duration,updated,finished) "
            "SELECT 'Computer '||(i%7)||char(1)||'i'||i, 'Computer '||(i%7), 'i'||i, 'Title '||i, 'video', 600, 3000, "
            "(julianday('now')-2440587.5)*86400.0, 0 FROM n; COMMIT;";
        // sqlite3_exec stops at the first failing statement, so COMMIT is not reached and closing
        // the connection rolls the insert back. The result is kept so that the close happens on
        // both paths.
        int rc = sqlite3_exec(db, fill, nullptr, nullptr, nullptr);
        sqlite3_close(db);
        if (rc != SQLITE_OK) return 1;
    }
    std::vector<double> snaps, records;
    std::size_t rows = 0;
    for (int i = 0; i < 20; ++i) {
        auto a = Steady::now();
        auto s = (*store)->snapshot();
        snaps.push_back(bench::elapsedMs(a, Steady::now()));
        if (!s) return 1;
        rows = s->size();
        auto b = Steady::now();
        // The position grows by one each round, so no report repeats the one before it.
        if (!(*store)->record("Den", "x", "Title", "video", 900 + i, 3000)) return 1;
        records.push_back(bench::elapsedMs(b, Steady::now()));
    }
    std::printf("progress_rows %zu rows\n", rows);
    std::printf("progress_snapshot_10000 %.2f ms\n", bench::median(snaps));
    std::printf("progress_record %.3f ms\n", bench::median(records));
    return 0;
}

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    // The size is tested before a[0] is read, so an empty argument list falls through to the usage
    // text and 2, distinct from the 1 of a failed run.
    if (a.size() == 4 && a[0] == "serve") return serve(a[1], a[2], a[3]);
    if (a.size() == 2 && a[0] == "listing") return listing(a[1]);
    if (a.size() == 1 && a[0] == "redraw") return redraw();
    if (a.size() == 2 && a[0] == "progress") return progress(a[1]);
    std::fprintf(stderr, "usage: bench_household serve DIR DB PORTFILE | listing PORT | redraw | progress FILE\n");
    return 2;
}
