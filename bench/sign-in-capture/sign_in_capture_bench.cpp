// bench_sign_in_capture archive FOLDER: makes a store of 24 sites (local
// storage of about 60 kB each, IndexedDB files for the file kind), prints
// archive_ms (the file kind, best of 5) and leaves the archive's content
// extracted in FOLDER/staged for the script's `tar -czf` of the same files.
// bench_sign_in_capture restore FOLDER: restores 34 archives of 1.4 MB in all
// into 34 stores on a worker thread while the main loop runs a 1 ms timer;
// prints restore_34_jars_ms and main_loop_max_stall_ms.
#include <glib.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "Platform/AtomicFile.hpp"
#include "SignInData/SiteArchive.hpp"
#include "SignInData/WebKitOrigin.hpp"

namespace fs = std::filesystem;
using namespace orlen;

namespace {

double msSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// A store with `sites` sites, each with local storage of `rows` rows of 200 bytes and two IndexedDB files.
void makeStore(const fs::path& store, int sites, int rows, const std::string& salt) {
    fs::create_directories(store / "storage");
    (void)AtomicFile::write(store / "storage" / "salt", salt, 0600);
    for (int i = 0; i < sites; ++i) {
        WebKitOrigin origin{"https", "site" + std::to_string(i) + ".example", std::nullopt};
        std::string name = WebKitOrigin::folderName(origin, asBytes(salt));
        fs::path site = store / "storage" / name / name;
        fs::create_directories(site / "LocalStorage");
        fs::create_directories(site / "IndexedDB" / "v1");
        (void)AtomicFile::write(site / "origin", textOf(WebKitSite::encode({origin, origin})), 0600);
        (void)AtomicFile::write(site / "IndexedDB" / "v1" / "IndexedDB.sqlite3", std::string(32768, char('a' + i % 26)), 0600);
        sqlite3* db = nullptr;
        sqlite3_open((site / "LocalStorage" / "localstorage.sqlite3").c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL);",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int r = 0; r < rows; ++r) {
            std::string sql = "INSERT INTO ItemTable VALUES ('k" + std::to_string(r) + "', hex(randomblob(100)))";
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
}

int archiveBench(const fs::path& folder) {
    fs::path store = folder / "store" / "STORE-ID";
    makeStore(store, 24, 250, "benchslt");
    SiteArchive archiver(folder);
    double best = 1e9;
    std::optional<Bytes> bytes;
    for (int i = 0; i < 5; ++i) {
        auto t = std::chrono::steady_clock::now();
        bytes = archiver.archive(store, SiteArchive::Kind::file);
        best = std::min(best, msSince(t));
    }
    if (!bytes) return 1;
    fs::create_directories(folder / "staged");
    SiteArchive(folder).restore(*bytes, folder / "unused");
    // The same files as the archive holds, for the peer: extracted as they travel.
    (void)AtomicFile::write(folder / "a.tgz", textOf(*bytes), 0600);
    std::string extract = "tar -xzf '" + (folder / "a.tgz").string() + "' -C '" + (folder / "staged").string() + "'";
    if (std::system(extract.c_str()) != 0) return 1;
    std::printf("archive_ms %.2f ms (%zu bytes)\n", best, bytes->size());
    return 0;
}

int restoreBench(const fs::path& folder) {
    // 34 archives of about 42 kB each: one site of compressible local storage each.
    std::vector<Bytes> archives;
    SiteArchive archiver(folder);
    for (int i = 0; i < 34; ++i) {
        fs::path store = folder / "from" / ("S" + std::to_string(i));
        makeStore(store, 1, 180, "fromsalt");
        archives.push_back(*archiver.archive(store, SiteArchive::Kind::account));
    }
    std::size_t total = 0;
    for (auto& a : archives) total += a.size();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    struct Tick {
        std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
        double worst = 0;
    } tick;
    g_timeout_add(1, [](gpointer data) -> gboolean {
        auto* t = static_cast<Tick*>(data);
        t->worst = std::max(t->worst, msSince(t->last));
        t->last = std::chrono::steady_clock::now();
        return G_SOURCE_CONTINUE;
    }, &tick);
    double took = 0;
    std::thread worker([&] {
        auto t = std::chrono::steady_clock::now();
        for (int i = 0; i < 34; ++i) archiver.restore(archives[i], folder / "to" / ("T" + std::to_string(i)));
        took = msSince(t);
        g_idle_add([](gpointer l) -> gboolean { g_main_loop_quit(static_cast<GMainLoop*>(l)); return G_SOURCE_REMOVE; }, loop);
    });
    g_main_loop_run(loop);
    worker.join();
    std::printf("restore_34_jars_ms %.1f ms (%.2f MB of archives; limit 2000)\n", took, total / 1e6);
    std::printf("main_loop_max_stall_ms %.2f ms (limit 16.7)\n", tick.worst);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::string what = argv[1];
    if (what == "archive") return archiveBench(argv[2]);
    if (what == "restore") return restoreBench(argv[2]);
    return 2;
}
