#pragma once
// A made-up WebKitGTK store on disk for the archive tests: its salt, sites
// under the folder names that salt gives, a local-storage database whose rows
// may live only in the write-ahead log, and the members of an archive listed.
#include <sqlite3.h>
#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AtomicFile.hpp"
#include "SignInData/WebKitOrigin.hpp"

namespace orlen::test {

struct FakeStore {
    std::filesystem::path root;
    Bytes salt;

    FakeStore(std::filesystem::path folder, std::string saltText) : root(std::move(folder)), salt(toBytes(saltText)) {
        std::filesystem::create_directories(root / "storage");
        (void)AtomicFile::write(root / "storage" / "salt", saltText, 0600);
    }
    std::filesystem::path site(const WebKitOrigin& origin) const {
        std::string name = WebKitOrigin::folderName(origin, salt);
        return root / "storage" / name / name;
    }
    // The site's folder with its origin file.
    std::filesystem::path addSite(const WebKitOrigin& origin) const {
        auto folder = site(origin);
        std::filesystem::create_directories(folder);
        (void)AtomicFile::write(folder / "origin", textOf(WebKitSite::encode({origin, origin})), 0600);
        return folder;
    }
};

struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;

// WebKit's local-storage table with one row; with `walOnly` the connection is
// returned open and never checkpointed, so the row is only in the log.
inline Db writeLocalStorage(const std::filesystem::path& site, const std::string& key, const std::string& value,
                            bool walOnly) {
    std::filesystem::create_directories(site / "LocalStorage");
    sqlite3* db = nullptr;
    sqlite3_open((site / "LocalStorage" / "localstorage.sqlite3").c_str(), &db);
    std::string sql = std::string(walOnly ? "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;" : "") +
                      "CREATE TABLE IF NOT EXISTS ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL "
                      "ON CONFLICT FAIL); INSERT INTO ItemTable VALUES ('" + key + "', '" + value + "');";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    Db held(db);
    if (!walOnly) held.reset();
    return held;
}

inline std::optional<std::string> readLocalStorage(const std::filesystem::path& site, const std::string& key) {
    sqlite3* opened = nullptr;
    Db db;
    if (sqlite3_open_v2((site / "LocalStorage" / "localstorage.sqlite3").c_str(), &opened, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(opened);
        return std::nullopt;
    }
    db.reset(opened);
    sqlite3_stmt* s = nullptr;
    std::optional<std::string> value;
    if (sqlite3_prepare_v2(db.get(), ("SELECT value FROM ItemTable WHERE key='" + key + "'").c_str(), -1, &s,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return value;
}

// The member names of a gzip tar.
inline std::vector<std::string> membersOf(const Bytes& bytes) {
    std::vector<std::string> names;
    archive* a = archive_read_new();
    archive_read_support_filter_gzip(a);
    archive_read_support_format_tar(a);
    if (archive_read_open_memory(a, bytes.data(), bytes.size()) == ARCHIVE_OK) {
        archive_entry* e = nullptr;
        while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
            names.push_back(archive_entry_pathname(e));
            archive_read_data_skip(a);
        }
    }
    archive_read_free(a);
    return names;
}

}  // namespace orlen::test
