/*
 * Keeps playback progress in a SQLite table, one row per key built from peer and item id. Reports
 * pass the ProgressPolicy thresholds in record and then reach write, while markWatched goes
 * straight to write; both end in the same upsert. snapshot reads the table back into a map. A
 * failed prepare, and a failed step that writes or deletes, comes back as an error value naming
 * the step. All these methods share the one connection that open hands over.
 */
#include "MediaLibrary/ProgressStore.hpp"

#include <sqlite3.h>

namespace orlen {

using sqlite::Statement;

namespace {

constexpr std::string_view createProgressTable =
    "CREATE TABLE IF NOT EXISTS progress("
    "key TEXT PRIMARY KEY, peer TEXT NOT NULL, item_id TEXT NOT NULL, title TEXT NOT NULL, kind TEXT NOT NULL, "
    "position REAL NOT NULL, duration REAL NOT NULL, updated REAL NOT NULL, finished INTEGER NOT NULL DEFAULT 0);";

// The time as seconds since 1970 with milliseconds, from the database's clock
// (the same value unixepoch('subsec') gives on SQLite 3.42 and later).
constexpr std::string_view upsertProgressSql =
    "INSERT INTO progress(key,peer,item_id,title,kind,position,duration,updated,finished) "
    "VALUES(?1,?2,?3,?4,?5,?6,?7,(julianday('now')-2440587.5)*86400.0,?8) "
    "ON CONFLICT(key) DO UPDATE SET position=excluded.position, duration=excluded.duration, "
    "title=excluded.title, updated=excluded.updated, finished=excluded.finished;";

constexpr std::string_view forgetSql = "DELETE FROM progress WHERE key=?;";

// The column order here is the order of the indexes 0 to 8 that snapshot reads; change both
// together.
constexpr std::string_view snapshotSql =
    "SELECT key,peer,item_id,title,kind,position,duration,updated,finished FROM progress;";

}  // namespace

ProgressStore::Result<std::unique_ptr<ProgressStore>> ProgressStore::open(const std::filesystem::path& path) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite can hand back a handle even when opening fails, so the Connection takes it before rc
    // is looked at.
    sqlite::Connection db(raw);
    if (rc != SQLITE_OK) return std::unexpected(Err::open(path.string()));
    sqlite::keepPrivate(path.string());
    // SQLite opens files lazily, so one that is not a database can pass the open and fail at this
    // statement.
    if (auto failed = sqlite::exec(db.get(), createProgressTable)) return std::unexpected(Err::sql(*failed));
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<ProgressStore>(new ProgressStore(std::move(db)));
}

// Inserts the row or, when the key exists, updates position, duration, title, time and finished
// flag; peer, item id and kind keep their first values. The new flag replaces the old one, so
// replaying a watched item to 20% can make it unfinished again.
ProgressStore::Result<void> ProgressStore::write(std::string_view peer, std::string_view itemID,
                                                 std::string_view title, std::string_view kind, double position,
                                                 double duration, bool finished) {
    auto s = Statement::prepare(db_.get(), upsertProgressSql);
    if (!s) return std::unexpected(Err::sql("prepare write"));
    s->bind(1, std::string_view(ProgressPolicy::key(peer, itemID)));
    s->bind(2, peer);
    s->bind(3, itemID);
    s->bind(4, title);
    s->bind(5, kind);
    s->bind(6, position);
    s->bind(7, duration);
    s->bind(8, static_cast<std::int64_t>(finished ? 1 : 0));
    if (s->step() != SQLITE_DONE) return std::unexpected(Err::sql("step write"));
    return {};
}

ProgressStore::Result<bool> ProgressStore::record(std::string_view peer, std::string_view itemID,
                                                  std::string_view title, std::string_view kind, double position,
                                                  double duration) {
    if (!ProgressPolicy::worthRecording(position, duration)) return false;
    bool finished = ProgressPolicy::isFinished(position, duration);
    // A finish at 96% is stored as the full duration, so fraction() of the row gives 1 and
    // remaining() gives 0.
    auto written = write(peer, itemID, title, kind, finished ? duration : position, duration, finished);
    if (!written) return std::unexpected(written.error());
    return true;
}

ProgressStore::Result<void> ProgressStore::markWatched(std::string_view peer, std::string_view itemID,
                                                       std::string_view title, std::string_view kind,
                                                       double duration) {
    // With a duration of 0 fraction() is 0, but the finished flag still gives the label "Watched".
    return write(peer, itemID, title, kind, duration, duration, true);
}

ProgressStore::Result<void> ProgressStore::forget(std::string_view peer, std::string_view itemID) {
    auto s = Statement::prepare(db_.get(), forgetSql);
    if (!s) return std::unexpected(Err::sql("prepare forget"));
    s->bind(1, std::string_view(ProgressPolicy::key(peer, itemID)));
    // DELETE ends in SQLITE_DONE whether or not a row matched, which is why an unknown item is no
    // error.
    if (s->step() != SQLITE_DONE) return std::unexpected(Err::sql("step forget"));
    return {};
}

ProgressStore::Result<std::map<std::string, PlaybackProgress>> ProgressStore::snapshot() {
    auto s = Statement::prepare(db_.get(), snapshotSql);
    if (!s) return std::unexpected(Err::sql("prepare snapshot"));
    std::map<std::string, PlaybackProgress> rows;
    while (s->step() == SQLITE_ROW) {
        PlaybackProgress p;
        p.key = s->text(0).value_or("");
        p.peer = s->text(1).value_or("");
        p.itemID = s->text(2).value_or("");
        p.title = s->text(3).value_or("");
        p.kind = s->text(4).value_or("");
        p.position = s->real(5);
        p.duration = s->real(6);
        p.updatedAt = s->real(7);
        p.finished = s->integer(8) == 1;
        // The key is copied out first because p, which holds it, is moved in the same call.
        std::string key = p.key;
        rows.insert_or_assign(std::move(key), std::move(p));
    }
    return rows;
}

}  // namespace orlen
