/*
 * Keeps media files and their title matches as rows of one SQLite table, and answers which of them
 * still need matching or attention. Opening a store creates or widens the table; after that, row
 * operations prepare their statements on the one connection while holding `mutex_`. A row's state
 * lies in two stamps: with neither matched_at nor match_failed_at it is waiting, setMatch and
 * setManualTitle set the first, setMatchFailed sets the second, and clearRefusals returns refused
 * videos to waiting. Upserts touch neither stamp.
 */
#include "MediaLibrary/LibraryStore.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <sqlite3.h>

namespace orlen {

namespace {

using sqlite::Statement;

// The database's clock for "now", in seconds since 1970 with a millisecond
// fraction. (unixepoch('subsec') would do the same on SQLite 3.42 and later;
// older releases answer it with NULL.)
#define ORLEN_LIBRARY_NOW "((julianday('now')-2440587.5)*86400.0)"

// The `added` default stamps a row at its first insert. The upserts never name that column, so a
// rescan keeps the stamp that orders needingMatch. SQLite takes an expression as a default only
// inside parentheses, which the macro carries.
constexpr std::string_view createTable =
    "CREATE TABLE IF NOT EXISTS items(path TEXT PRIMARY KEY,kind TEXT NOT NULL,size INTEGER NOT NULL,"
    "modified REAL NOT NULL,added REAL NOT NULL DEFAULT " ORLEN_LIBRARY_NOW ");";

// Nullable and without defaults, so rows written before a column existed read NULL there. Names
// and types are pasted into the SQL text by open.
constexpr std::pair<std::string_view, std::string_view> matchColumns[] = {
    {"matched_title", "TEXT"}, {"matched_year", "TEXT"}, {"artwork_path", "TEXT"},
    {"match_source", "TEXT"},  {"match_id", "TEXT"},     {"matched_at", "REAL"},
    {"match_failed_at", "REAL"}, {"match_note", "TEXT"}, {"matched_series", "TEXT"},
};

// For the note "Dark, season 2" instr gives 5 and substr keeps the first 4 characters, "Dark".
// Position 0 (no such text) and 1 (nothing before it) are left out. A series already filled is not
// overwritten, so this can run at each open.
constexpr std::string_view seriesBackfill =
    "UPDATE items SET matched_series=substr(match_note,1,instr(match_note,', season ')-1) "
    "WHERE match_source='tmdb-tv' AND matched_series IS NULL AND instr(match_note,', season ')>1;";

// On a known path only the scanned columns change; title, artwork and match stamps survive a
// rescan, even when the size or modification time differs.
constexpr std::string_view upsertSql =
    "INSERT INTO items(path,kind,size,modified) VALUES(?,?,?,?) "
    "ON CONFLICT(path) DO UPDATE SET kind=excluded.kind,size=excluded.size,modified=excluded.modified;";

// The same upsert, leaving a row that would not change unwritten.
constexpr std::string_view upsertChangedSql =
    "INSERT INTO items(path,kind,size,modified) VALUES(?,?,?,?) "
    "ON CONFLICT(path) DO UPDATE SET kind=excluded.kind,size=excluded.size,modified=excluded.modified "
    "WHERE kind<>excluded.kind OR size<>excluded.size OR modified<>excluded.modified;";

// 2,500 items make transactions of 1,000, 1,000 and 500, so other connections can get a turn at
// the write lock in between.
constexpr std::size_t upsertBatch = 1000;
// Each path takes one bound parameter, and SQLite limits their number per statement; a full batch
// with a kind makes 501.
constexpr std::size_t pathBatch = 500;

// The matched_at test keeps out a row that was matched earlier and failed later, since
// setMatchFailed leaves the old stamp in place.
constexpr std::string_view refusedCondition =
    "kind='video' AND matched_at IS NULL AND match_failed_at IS NOT NULL AND match_note IS NOT NULL";

LibraryStore::Err sqlErr(std::string text) { return LibraryStore::Err::sql(std::move(text)); }

// Positions 1 to 4 follow the column list that both upsert statements share; a change of order
// there has to be made here too.
void bindItem(Statement& s, const MediaItem& item) {
    s.bind(1, std::string_view(item.path));
    s.bind(2, MediaKinds::rawValue(item.kind));
    s.bind(3, static_cast<std::int64_t>(item.sizeBytes));
    s.bind(4, item.modifiedAt);
}

// Anything but "audio", a missing text included, reads as video.
MediaKind kindOf(const std::optional<std::string>& text) {
    return text && *text == "audio" ? MediaKind::audio : MediaKind::video;
}

// Runs on the thread that steps the statement, for store calls with the lock held, so a slow
// observer holds up other callers. sqlite3_sql gives the text with its ? marks, not the bound
// values.
int traceStatement(unsigned type, void* context, void* statement, void*) {
    if (type != SQLITE_TRACE_STMT) return 0;
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql) static_cast<LibraryStore::Options*>(context)->statementObserver(sql);
    return 0;
}

}  // namespace

std::string LibraryStore::Err::shown() const {
    return std::string(which == Case::open ? "open" : "sql") + "(\"" + text + "\")";
}

// The options live on the heap because open hands their address to SQLite as the trace context,
// and that address must outlast the move into the store.
LibraryStore::LibraryStore(sqlite::Connection db, Options options)
    : db_(std::move(db)), options_(std::make_unique<Options>(std::move(options))) {}

LibraryStore::~LibraryStore() = default;

LibraryStore::Result<std::unique_ptr<LibraryStore>> LibraryStore::open(const std::filesystem::path& path,
                                                                      Options options) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite can hand back a handle even when opening fails, so it is wrapped before `rc` is
    // looked at.
    sqlite::Connection db(raw);
    if (rc != SQLITE_OK) return std::unexpected(Err::open(path.string()));
    sqlite::keepPrivate(path.string());

    // Write-ahead logging with normal syncing: a commit appends to the log
    // without waiting for the disk, the log is synced at checkpoints. A crash
    // of the application loses nothing, a power cut at most the last commits,
    // and the file is never left damaged.
    // Another connection to the same file (a rescan's while an enrichment
    // run still writes through the earlier one) waits its turn instead of
    // failing at once with "database is locked".
    if (auto failed = sqlite::exec(db.get(), "PRAGMA busy_timeout=10000;")) return std::unexpected(sqlErr(*failed));
    // exec yields an error text on failure and nothing on success, so a true result means failure
    // here and below. Changing the journal mode can need a lock, which is why the timeout is set
    // first.
    if (auto failed = sqlite::exec(db.get(), "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"))
        return std::unexpected(sqlErr(*failed));
    if (auto failed = sqlite::exec(db.get(), createTable)) return std::unexpected(sqlErr(*failed));

    // SQLite has no IF NOT EXISTS for added columns, and adding one twice is an error, so the
    // present names are collected first. A new table has only the five columns of `createTable`
    // and gets all the match columns in the loop.
    std::set<std::string> columns;
    if (auto info = Statement::prepare(db.get(), "PRAGMA table_info(items);")) {
        while (info->step() == SQLITE_ROW) {
            if (auto name = info->text(1)) columns.insert(*name);
        }
    }
    for (auto [name, type] : matchColumns) {
        if (columns.contains(std::string(name))) continue;
        std::string alter = "ALTER TABLE items ADD COLUMN " + std::string(name) + " " + std::string(type) + ";";
        if (auto failed = sqlite::exec(db.get(), alter)) return std::unexpected(sqlErr(*failed));
    }
    // Has to follow the loop: it uses match_note, match_source and matched_series, which an older
    // table may only just have gained.
    if (auto failed = sqlite::exec(db.get(), seriesBackfill)) return std::unexpected(sqlErr(*failed));

    std::unique_ptr<LibraryStore> store(new LibraryStore(std::move(db), std::move(options)));
    // Tracing starts last, so the observer sees none of the set-up statements above.
    if (store->options_->statementObserver) {
        sqlite3_trace_v2(store->db_.get(), SQLITE_TRACE_STMT, traceStatement, store->options_.get());
    }
    return store;
}

// Takes no `mutex_`, so it can run beside the calls of an open store on the same file.
LibraryStore::Result<void> LibraryStore::checkpoint(const std::filesystem::path& path) {
    sqlite3* raw = nullptr;
    // The file must be there already: a checkpoint never makes a library.
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    sqlite::Connection db(raw);
    if (rc != SQLITE_OK) return std::unexpected(Err::open(path.string()));
    // A connection learns that the file keeps a write-ahead log with its
    // first read; a checkpoint asked before it has nothing to copy.
    if (auto failed = sqlite::exec(db.get(), "PRAGMA busy_timeout=10000; SELECT count(*) FROM sqlite_master;"))
        return std::unexpected(sqlErr(*failed));
    // PASSIVE does not wait for readers or writers: it copies what it can, and still returns
    // SQLITE_OK when pages are left over.
    rc = sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(sqlErr(std::string("checkpoint: ") + sqlite3_errmsg(db.get())));
    return {};
}

// `bind` runs with the lock held, before the only step, and its positions must match the ? marks
// of `sql`. Outside an explicit transaction SQLite applies the statement wholly or not at all. An
// UPDATE that finds no row also ends in SQLITE_DONE, so an unknown path counts as success.
LibraryStore::Result<void> LibraryStore::runWrite(std::string_view sql, std::string_view label,
                                                  const std::function<void(Statement&)>& bind) {
    std::lock_guard lock(mutex_);
    auto s = Statement::prepare(db_.get(), sql);
    if (!s) return std::unexpected(sqlErr("prepare " + std::string(label)));
    bind(*s);
    if (s->step() != SQLITE_DONE) return std::unexpected(sqlErr("step " + std::string(label)));
    return {};
}

LibraryStore::Result<void> LibraryStore::upsert(const MediaItem& item) {
    return runWrite(upsertSql, "upsert", [&](Statement& s) { bindItem(s, item); });
}

LibraryStore::Result<void> LibraryStore::upsertAll(std::span<const MediaItem> items) {
    std::lock_guard lock(mutex_);
    if (items.empty()) return {};
    auto s = Statement::prepare(db_.get(), upsertChangedSql);
    if (!s) return std::unexpected(sqlErr("prepare upsert"));
    sqlite3* db = db_.get();
    for (std::size_t start = 0; start < items.size(); start += upsertBatch) {
        // IMMEDIATE asks for the write lock at once, so a wait for another connection happens here
        // and not at a row in the middle of the batch.
        if (sqlite::exec(db, "BEGIN IMMEDIATE;")) return std::unexpected(sqlErr("begin upsertAll"));
        std::size_t end = std::min(items.size(), start + upsertBatch);
        std::optional<Err> failure;
        for (std::size_t i = start; i < end; ++i) {
            // One prepared statement serves all rows, and SQLite refuses new bindings until it has
            // been reset.
            s->reset();
            s->clearBindings();
            bindItem(*s, items[i]);
            if (s->step() != SQLITE_DONE) {
                // If item 1,500 fails, items 0 to 999 are already committed, 1,000 to 1,499 are
                // committed below, and nothing after it is tried.
                failure = sqlErr("step upsert");
                break;
            }
        }
        s->reset();
        // The rows before a failed one stand: a failed statement undoes only
        // itself, and the transaction is committed all the same.
        if (sqlite::exec(db, "COMMIT;")) {
            // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail.
            // Earlier batches stay committed. A row's own error is reported in preference to the
            // commit's.
            sqlite::exec(db, "ROLLBACK;");
            return std::unexpected(failure ? *failure : sqlErr("commit upsertAll"));
        }
        if (failure) return std::unexpected(*failure);
    }
    return {};
}

// Replaces the whole earlier match, artwork and series included, and clears the failure stamp. The
// time comes from the database's clock, as it does for `added`.
LibraryStore::Result<void> LibraryStore::setMatch(std::string_view path, const Match& m) {
    return runWrite(
        "UPDATE items SET matched_title=?,matched_year=?,artwork_path=?,match_source=?,match_id=?,"
        "matched_at=" ORLEN_LIBRARY_NOW ",match_failed_at=NULL,match_note=?,matched_series=? WHERE path=?;",
        "setMatch", [&](Statement& s) {
            s.bind(1, std::string_view(m.title));
            s.bind(2, m.year);
            s.bind(3, m.artworkPath);
            s.bind(4, std::string_view(m.source));
            s.bind(5, std::string_view(m.matchID));
            s.bind(6, m.note);
            s.bind(7, m.series);
            s.bind(8, path);
        });
}

// Setting matched_at takes the row out of needingMatch, so the next matching run does not pick it
// up. Year, artwork and series keep their earlier values.
LibraryStore::Result<void> LibraryStore::setManualTitle(std::string_view path, std::string_view title) {
    return runWrite(
        "UPDATE items SET matched_title=?,match_source='manual',match_id=NULL,matched_at=" ORLEN_LIBRARY_NOW
        ",match_failed_at=NULL,match_note='You named this one.' WHERE path=?;",
        "setManualTitle", [&](Statement& s) {
            s.bind(1, title);
            s.bind(2, path);
        });
}

// Leaves title and matched_at alone. The failure stamp by itself is enough to keep the row out of
// needingMatch until it is cleared.
LibraryStore::Result<void> LibraryStore::setMatchFailed(std::string_view path, const std::optional<std::string>& note) {
    return runWrite("UPDATE items SET match_failed_at=" ORLEN_LIBRARY_NOW ",match_note=? WHERE path=?;",
                    "setMatchFailed", [&](Statement& s) {
                        s.bind(1, note);
                        s.bind(2, path);
                    });
}

// Changes neither stamp, so a waiting row stays waiting. The note is replaced along with the
// artwork.
LibraryStore::Result<void> LibraryStore::setArtwork(std::string_view path, const std::optional<std::string>& artworkPath,
                                                    const std::optional<std::string>& note) {
    return runWrite("UPDATE items SET artwork_path=?,match_note=? WHERE path=?;", "setArtwork", [&](Statement& s) {
        s.bind(1, artworkPath);
        s.bind(2, note);
        s.bind(3, path);
    });
}

// Works in two passes: it collects the refused paths and lets `where` choose among them, then
// updates the chosen ones in a single transaction.
LibraryStore::Result<std::int64_t> LibraryStore::clearRefusals(std::span<const std::string> keep,
                                                               const std::function<bool(const std::string&)>& where) {
    std::lock_guard lock(mutex_);
    sqlite3* db = db_.get();
    std::string condition(refusedCondition);
    // Two patterns add two ? marks. They are bound from position 1 in the select, but from 2 in
    // the update, where the path comes first.
    for (std::size_t i = 0; i < keep.size(); ++i) condition += " AND match_note NOT LIKE ?";

    std::vector<std::string> paths;
    {
        auto select = Statement::prepare(db, "SELECT path FROM items WHERE " + condition + ";");
        if (!select) return std::unexpected(sqlErr("prepare clearRefusals"));
        for (std::size_t i = 0; i < keep.size(); ++i) select->bind(static_cast<int>(i + 1), std::string_view(keep[i]));
        while (true) {
            int rc = select->step();
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) return std::unexpected(sqlErr("step clearRefusals select"));
            if (auto path = select->text(0)) paths.push_back(std::move(*path));
        }
    }
    // An empty `where` accepts no path, so the call then returns 0. The callback runs after the
    // select has ended and before BEGIN, so a slow check does not hold the database's write lock.
    std::erase_if(paths, [&](const std::string& p) { return !(where && where(p)); });
    if (paths.empty()) return 0;

    // The condition is tested again because another connection may have matched a row since the
    // select; such a row stays as it is and adds 0 to the total.
    auto update = Statement::prepare(
        db, "UPDATE items SET match_failed_at=NULL, match_note=NULL WHERE path=? AND " + condition + ";");
    if (!update) return std::unexpected(sqlErr("prepare clearRefusals update"));
    if (sqlite::exec(db, "BEGIN IMMEDIATE;")) return std::unexpected(sqlErr("begin clearRefusals"));
    std::int64_t total = 0;
    for (const auto& path : paths) {
        update->reset();
        update->clearBindings();
        update->bind(1, std::string_view(path));
        for (std::size_t i = 0; i < keep.size(); ++i) update->bind(static_cast<int>(i + 2), std::string_view(keep[i]));
        // Unlike in upsertAll, one failed row undoes the whole call, so no partial count is ever
        // returned.
        if (update->step() != SQLITE_DONE) {
            update->reset();
            sqlite::exec(db, "ROLLBACK;");
            return std::unexpected(sqlErr("step clearRefusals update"));
        }
        total += sqlite3_changes64(db);
    }
    update->reset();
    if (sqlite::exec(db, "COMMIT;")) {
        sqlite::exec(db, "ROLLBACK;");
        return std::unexpected(sqlErr("commit clearRefusals"));
    }
    return total;
}

// The test in ORDER BY is 1 for a row without a title, so DESC lists those first, and each group
// runs by path. SQLite reads a negative limit as no limit.
LibraryStore::Result<std::vector<LibraryStore::Attention>> LibraryStore::needingAttention(int limit) {
    std::lock_guard lock(mutex_);
    auto s = Statement::prepare(db_.get(),
                                "SELECT path,kind,matched_title,artwork_path,match_note,match_source,matched_at,"
                                "match_failed_at FROM items WHERE matched_title IS NULL OR artwork_path IS NULL "
                                "ORDER BY (matched_title IS NULL) DESC, path LIMIT " +
                                    std::to_string(limit) + ";");
    if (!s) return std::unexpected(sqlErr("prepare needingAttention"));
    std::vector<Attention> out;
    int stepped = SQLITE_ROW;
    while ((stepped = s->step()) == SQLITE_ROW) {
        auto path = s->text(0);
        // SQLite permits NULL in a TEXT primary key, so a row without a path is possible and is
        // passed over.
        if (!path) continue;
        Attention a;
        a.kind = kindOf(s->text(1));
        auto title = s->text(2);
        a.filename = std::string(PathText::lastComponent(*path));
        a.displayTitle = title ? *title : std::string(PathText::withoutExtension(a.filename));
        a.isNamed = title.has_value();
        a.hasArtwork = !s->isNull(3);
        a.source = s->text(5);
        // A stored note wins. Without one the stamps choose the text, matched_at before
        // match_failed_at.
        if (auto note = s->text(4)) {
            a.note = std::move(*note);
        } else if (!s->isNull(6)) {
            a.note = "Matched, but no artwork was found for it.";
        } else if (!s->isNull(7)) {
            a.note = "We looked this one up and found nothing we were confident about.";
        } else {
            a.note = "Not looked up yet.";
        }
        // Moved only now, because the filename and the fallback title are derived from it above.
        a.path = std::move(*path);
        out.push_back(std::move(a));
    }
    // A read that stopped on an error is no shorter list.
    if (stepped != SQLITE_DONE) return std::unexpected(sqlErr(sqlite3_errmsg(db_.get())));
    return out;
}

// Takes no lock itself; both needingMatch overloads hold it. `restricted` says whether `paths`
// narrows the result, and the plain overload passes false with an empty span.
LibraryStore::Result<std::vector<MediaItem>> LibraryStore::needingMatchBatch(std::span<const std::string> paths,
                                                                             bool restricted,
                                                                             std::optional<MediaKind> kind,
                                                                             std::int64_t limit) {
    std::string sql = "SELECT path,kind,size,modified FROM items WHERE matched_at IS NULL AND match_failed_at IS NULL";
    if (kind) sql += " AND kind=?";
    if (restricted) {
        sql += " AND path IN (";
        // Three paths give "?,?,?". The paths are bound as values, so quotes in a file name need
        // no escaping.
        for (std::size_t i = 0; i < paths.size(); ++i) sql += i ? ",?" : "?";
        sql += ")";
    }
    sql += " ORDER BY added LIMIT " + std::to_string(limit) + ";";
    auto s = Statement::prepare(db_.get(), sql);
    if (!s) return std::unexpected(sqlErr("prepare needingMatch"));
    // Marks are numbered as they appear: with a kind, that is 1 and the paths start at 2; without
    // one they start at 1.
    int index = 1;
    if (kind) s->bind(index++, MediaKinds::rawValue(*kind));
    for (const auto& p : paths) s->bind(index++, std::string_view(p));
    std::vector<MediaItem> out;
    while (s->step() == SQLITE_ROW) {
        auto path = s->text(0);
        auto k = s->text(1);
        if (!path || !k) continue;
        out.push_back(MediaItem{std::move(*path), kindOf(k), s->integer(2), s->real(3)});
    }
    return out;
}

LibraryStore::Result<std::vector<MediaItem>> LibraryStore::needingMatch(std::optional<MediaKind> kind, int limit) {
    std::lock_guard lock(mutex_);
    return needingMatchBatch({}, false, kind, limit);
}

// Rows come oldest first only within a batch, as the batches' results are appended one after
// another.
LibraryStore::Result<std::vector<MediaItem>> LibraryStore::needingMatch(std::span<const std::string> among,
                                                                        std::optional<MediaKind> kind, int limit) {
    std::lock_guard lock(mutex_);
    std::vector<MediaItem> out;
    if (among.empty() || limit <= 0) return out;
    std::vector<std::string> sorted(among.begin(), among.end());
    // Sorting makes the split into batches depend on the paths themselves and not on the caller's
    // order.
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t start = 0; start < sorted.size(); start += pathBatch) {
        if (out.size() >= static_cast<std::size_t>(limit)) break;
        std::size_t count = std::min(pathBatch, sorted.size() - start);
        // Each batch is asked only for what is still lacking: with a limit of 600 and 450 rows
        // from the first, the second gets 150.
        auto batch = needingMatchBatch(std::span(sorted).subspan(start, count), true, kind,
                                       static_cast<std::int64_t>(limit) - static_cast<std::int64_t>(out.size()));
        if (!batch) return std::unexpected(batch.error());
        std::move(batch->begin(), batch->end(), std::back_inserter(out));
    }
    return out;
}

// Drops the extension with its dot wherever it occurs, not just at the end: "a.mkv.b.mkv" becomes
// "a.b".
std::string LibraryStore::enrichedDisplayTitle(std::string_view path) {
    std::string name(PathText::lastComponent(path));
    std::string needle = "." + std::string(PathText::extension(name));
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        if (name.compare(i, needle.size(), needle) == 0) {
            i += needle.size();
        } else {
            out += name[i++];
        }
    }
    return out;
}

std::string LibraryStore::attentionDisplayTitle(std::string_view path) {
    return std::string(PathText::withoutExtension(PathText::lastComponent(path)));
}

// There is no ORDER BY, so SQLite chooses the order, and with it which rows a limit leaves out.
LibraryStore::Result<std::vector<LibraryStore::EnrichedItem>> LibraryStore::listEnriched(int limit) {
    std::lock_guard lock(mutex_);
    auto s = Statement::prepare(db_.get(),
                                "SELECT path,kind,size,matched_title,matched_year,artwork_path,match_source,"
                                "matched_series FROM items LIMIT " +
                                    std::to_string(limit) + ";");
    if (!s) return std::unexpected(sqlErr("prepare listEnriched"));
    std::vector<EnrichedItem> out;
    while (s->step() == SQLITE_ROW) {
        auto path = s->text(0);
        if (!path) continue;
        EnrichedItem e;
        e.kind = kindOf(s->text(1));
        e.sizeBytes = s->integer(2);
        e.matchedTitle = s->text(3);
        e.matchedYear = s->text(4);
        e.artworkPath = s->text(5);
        e.matchSource = s->text(6);
        e.matchedSeries = s->text(7);
        e.displayTitle = e.matchedTitle ? *e.matchedTitle : enrichedDisplayTitle(*path);
        e.path = std::move(*path);
        out.push_back(std::move(e));
    }
    return out;
}

// The range is checked before the lock is taken. A negative limit inside 32 bits passes, and
// SQLite reads it as no limit.
LibraryStore::Result<std::vector<MediaItem>> LibraryStore::list(std::int64_t limit) {
    if (limit < std::numeric_limits<std::int32_t>::min() || limit > std::numeric_limits<std::int32_t>::max())
        return std::unexpected(sqlErr("list limit outside 32 bits"));
    std::lock_guard lock(mutex_);
    auto s = Statement::prepare(db_.get(), "SELECT path,kind,size,modified FROM items ORDER BY path LIMIT ?;");
    if (!s) return std::unexpected(sqlErr("prepare list"));
    s->bind(1, limit);
    std::vector<MediaItem> out;
    while (s->step() == SQLITE_ROW) {
        auto path = s->text(0);
        if (!path) continue;
        out.push_back(MediaItem{std::move(*path), kindOf(s->text(1)), s->integer(2), s->real(3)});
    }
    return out;
}

// A kind without rows forms no group and keeps its 0. Texts are compared exactly, so a kind that
// kindOf would read as video by default is not counted here.
LibraryStore::Result<std::pair<std::int64_t, std::int64_t>> LibraryStore::counts() {
    std::lock_guard lock(mutex_);
    auto s = Statement::prepare(db_.get(), "SELECT kind,COUNT(*) FROM items GROUP BY kind;");
    if (!s) return std::unexpected(sqlErr("prepare counts"));
    std::pair<std::int64_t, std::int64_t> out{0, 0};
    while (s->step() == SQLITE_ROW) {
        auto kind = s->text(0);
        if (!kind) continue;
        if (*kind == "audio") out.first = s->integer(1);
        if (*kind == "video") out.second = s->integer(1);
    }
    return out;
}

}  // namespace orlen
