// bench_music_store WORK: the Dropbox music store over 50,000 generated audio
// entries with their records: an unchanged listing handed in again, and the
// album grouping published to the music state, beside the sqlite3 shell
// grouping the same rows by lower-cased artist and album in the same run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "Music/DropboxMusic.hpp"
#include "Music/MusicFixture.hpp"
#include "Platform/Clock.hpp"
#include "Platform/NotificationCenter.hpp"
#include "support/BenchStats.hpp"
#include "support/TestEnv.hpp"

using namespace orlen;
using Steady = std::chrono::steady_clock;

namespace {

// These three multiply to 500 x 4 x 25 = 50,000 tracks in 2,000 albums. The check on the tagged
// count and the printed text hold 50,000 as a literal, so they change together with these.
constexpr int artists = 500;
constexpr int albumsPerArtist = 4;
constexpr int tracksPerAlbum = 25;
constexpr int runs = 7;
const std::string base = "http://127.0.0.1:47110";
const std::string groupQuery = "select lower(artist),lower(album),count(*) from tracks group by 1,2";

// The indexes start at 0 and the printed track number at 1, padded to two digits: idOf(0, 1, 8)
// gives "Music/Artist 0/Album 1/09 Track 9.flac", and track 9 gives "10 Track 10". The same text
// is the row's primary key and the entry's id, which ties a listing to its record.
std::string idOf(int artist, int album, int track) {
    return "Music/Artist " + std::to_string(artist) + "/Album " + std::to_string(album) + "/" +
           (track < 9 ? "0" : "") + std::to_string(track + 1) + " Track " + std::to_string(track + 1) + ".flac";
}

// Writes the store's database directly and fills the entries with the same ids in the same order.
// The tables are created without "if not exists", so a file left by an earlier run makes this
// return false; WORK has to be fresh.
bool writeRows(const std::filesystem::path& file, std::vector<MeshEntry>& entries) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
    // The closing BEGIN puts all the inserts into one transaction, ended by the COMMIT below.
    // Without it SQLite would commit each of the 50,000 rows by itself, which is far slower.
    const char* schema =
        "CREATE TABLE meta(k TEXT PRIMARY KEY, v TEXT); INSERT INTO meta VALUES('schema','1');"
        "CREATE TABLE tracks(path TEXT PRIMARY KEY, title TEXT, artist TEXT, album TEXT, album_artist TEXT, "
        "track INTEGER, disc INTEGER, year INTEGER, artwork TEXT, tagged_at REAL, failed_at REAL); BEGIN;";
    bool ok = sqlite3_exec(db, schema, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db,
                                  "INSERT INTO tracks(path,title,artist,album,track,year,tagged_at) "
                                  "VALUES(?,?,?,?,?,?,?)",
                                  -1, &insert, nullptr) == SQLITE_OK;
    for (int a = 0; ok && a < artists; ++a)
        for (int b = 0; b < albumsPerArtist; ++b)
            for (int t = 0; t < tracksPerAlbum; ++t) {
                std::string id = idOf(a, b, t);
                std::string title = "Track " + std::to_string(t + 1);
                std::string artist = "Artist " + std::to_string(a);
                std::string album = "Album " + std::to_string(b);
                // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the binding does
                // not depend on the life of the local string.
                sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 3, artist.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 4, album.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(insert, 5, t + 1);
                // Years run from 1990 to 2019 and repeat every 30 artists; an artist's four albums
                // share one year.
                sqlite3_bind_int(insert, 6, 1990 + a % 30);
                // A time in this column marks the record as read, which keeps the store from
                // starting a tagging pass.
                sqlite3_bind_double(insert, 7, 1.7e9);
                ok = sqlite3_step(insert) == SQLITE_DONE;
                // A stepped statement must be reset before it can take new bindings.
                sqlite3_reset(insert);
                MeshEntry e;
                e.id = id;
                e.title = title;
                e.kind = "audio";
                e.size = 30'000'000;
                entries.push_back(std::move(e));
            }
    // The statement is finalized before the close, because sqlite3_close refuses while one is
    // open. Finalizing null does nothing, so a failed prepare can pass through here too.
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The shell's own time for the query ("Run Time: real S ..."), in ms; < 0 when
// it cannot be read.
double shellGroupMs(const std::filesystem::path& file) {
    // The shell prints its timer for statements it reads, not for one given
    // on its command line.
    std::filesystem::path script = file.parent_path() / "group.sql";
    // The script is written by the first run and reused by the later ones.
    if (!std::filesystem::exists(script)) {
        std::FILE* f = std::fopen(script.c_str(), "w");
        if (!f) return -1;
        std::fprintf(f, ".timer on\n%s;\n", groupQuery.c_str());
        std::fclose(f);
    }
    auto r = test::run({"/usr/bin/sqlite3", file.string(), ".read " + script.string()}, {}, 120);
    if (r.status != 0) return -1;
    // The grouped rows are printed ahead of the timer, so the search goes from the end of the
    // output.
    auto at = r.out.rfind("Run Time: real ");
    if (at == std::string::npos) return -1;
    // 15 is the length of "Run Time: real "; atof stops at the space after the number, so "real
    // 0.042 user" gives 42 ms. The shell's start and the reading of its output are not in this
    // figure.
    return std::atof(r.out.c_str() + at + 15) * 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_music_store WORK\n");
        return 2;
    }
    std::filesystem::path work = argv[1];
    std::vector<MeshEntry> entries;
    // The file has to be complete before the store is built on the same folder, since the row
    // count is checked right after construction.
    if (!writeRows(work / "dropbox-music.sqlite", entries)) {
        std::fprintf(stderr, "could not write the rows\n");
        return 1;
    }
    DropboxMusic::Setup setup;
    setup.home = work;
    // Every record is read, so no tagging pass starts: these only stand by.
    HttpClient ranges{HTTPByteSource::clientOptions()};
    NotificationCenter notifications;
    // The cover and sound passes that follow ask loopback fakes only.
    musictest::Rig rig;
    DropboxMusic music(setup, DropboxMusic::Services{ranges, notifications, Clock::system(), {}, rig.lookups()});
    if (music.rows().size() != entries.size()) {
        std::fprintf(stderr, "the store loaded %zu of %zu rows\n", music.rows().size(), entries.size());
        return 1;
    }
    // This first update is not timed: it gives the later ones a published listing to be compared
    // with.
    music.update(entries, base);
    const std::size_t albums = music.state().albums->size();
    // Ensures that the timings below cover the full 2,000 albums and not a partly loaded store.
    if (albums != static_cast<std::size_t>(artists * albumsPerArtist) || music.tagged.get() != 50'000) {
        std::fprintf(stderr, "published %zu albums, %d tagged\n", albums, music.tagged.get());
        return 1;
    }

    std::vector<double> unchanged, changed, publish, shell;
    // A listing in another order is a new listing: names and addresses are
    // made again before the publication.
    std::vector<MeshEntry> reversed(entries.rbegin(), entries.rend());
    for (int i = 0; i < runs; ++i) {
        auto at = Steady::now();
        // The listing before the loop is in forward order, so starting with the reversed one and
        // alternating makes every run differ from the one before it.
        music.update(i % 2 == 0 ? reversed : entries, base);
        changed.push_back(bench::elapsedMs(at, Steady::now()));
    }
    // The loop above ends on the reversed listing. Restoring the forward order here, untimed,
    // makes even the first run below an unchanged one.
    music.update(entries, base);
    for (int i = 0; i < runs; ++i) {
        auto at = Steady::now();
        music.update(entries, base);
        unchanged.push_back(bench::elapsedMs(at, Steady::now()));
    }
    std::vector<double> publishCPU;
    for (int i = 0; i < runs; ++i) {
        // std::clock counts the processor time of the whole process, its other threads included,
        // so it can differ from the wall time taken beside it.
        auto cpu = std::clock();
        auto at = Steady::now();
        music.publishGroups();
        publish.push_back(bench::elapsedMs(at, Steady::now()));
        publishCPU.push_back(static_cast<double>(std::clock() - cpu) * 1000.0 / CLOCKS_PER_SEC);
    }
    for (int i = 0; i < runs; ++i) {
        double ms = shellGroupMs(work / "dropbox-music.sqlite");
        if (ms < 0) {
            std::printf("sqlite3_group_ms NOT MEASURED (the sqlite3 shell did not answer with its timer)\n");
            // One failed run discards the earlier values, so the median is over all seven runs or
            // not given at all. The empty vector then selects the shorter report below, still with
            // status 0.
            shell.clear();
            break;
        }
        shell.push_back(ms);
    }
    double u = bench::median(unchanged), p = bench::median(publish), c = bench::median(changed);
    std::printf("update_unchanged_ms %.2f ms (50,000 entries, median of %d; limit 5)\n", u, runs);
    std::printf("update_changed_ms %.1f ms (a reordered listing: names, addresses and the publication; beside "
                "publish_ms %.1f ms)\n", c, p);
    if (shell.empty()) {
        std::printf("publish_ms %.1f ms (%zu albums, median of %d; limit 100; the sqlite3 peer NOT MEASURED)\n", p,
                    albums, runs);
        return 0;
    }
    double s = bench::median(shell);
    // The peer's limit is worked out from this run: a shell median of 40 ms prints 120 ms. Both
    // limits are printed and not enforced.
    std::printf("publish_ms %.1f ms (%zu albums, median of %d; limit 100 and 3x sqlite3_group_ms = %.1f ms; "
                "processor time %.1f ms)\n",
                p, albums, runs, 3 * s, bench::median(publishCPU));
    std::printf("sqlite3_group_ms %.1f ms (the shell's own timer, same rows, median of %d)\n", s, runs);
    return 0;
}
