/*
 * Wraps SQLite's C handles so that connections and statements are released by their owners'
 * destructors. A statement is prepared, bound, stepped and read column by column while a row is
 * current; to run it with other values it is reset first and then bound again. Failures come back
 * as an empty optional, a result code or a message text. keepPrivate deals with file modes alone
 * and needs no connection.
 */
#include "MediaLibrary/Sqlite.hpp"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "Platform/FileStatus.hpp"

namespace orlen::sqlite {

// The v2 close accepts statements that are still open: SQLite frees the connection once the last
// of them is finalized, so a Statement may outlive its Connection.
void ConnectionCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

std::optional<Statement> Statement::prepare(sqlite3* db, std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    // Empty or comment-only SQL gives SQLITE_OK with a null statement, so both are tested.
    // Finalizing null does nothing.
    if (rc != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return std::nullopt;
    }
    return Statement(stmt);
}

Statement::Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}
Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::bind(int index, std::string_view text) {
    sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}
void Statement::bind(int index, std::int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
void Statement::bind(int index, double value) { sqlite3_bind_double(stmt_, index, value); }
void Statement::bindNull(int index) { sqlite3_bind_null(stmt_, index); }
void Statement::bind(int index, const std::optional<std::string>& text) {
    if (text) {
        bind(index, std::string_view(*text));
    } else {
        bindNull(index);
    }
}

int Statement::step() { return sqlite3_step(stmt_); }
void Statement::reset() { sqlite3_reset(stmt_); }
void Statement::clearBindings() { sqlite3_clear_bindings(stmt_); }

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::optional<std::string> Statement::text(int column) const {
    if (isNull(column)) return std::nullopt;
    const unsigned char* p = sqlite3_column_text(stmt_, column);
    if (!p) return std::nullopt;
    // The byte count is asked after the text call, which may convert the value to UTF-8 and change
    // its length. Building from pointer and length keeps embedded NULs.
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string lastMessage(sqlite3* db) {
    const char* m = db ? sqlite3_errmsg(db) : nullptr;
    return m && *m ? std::string(m) : std::string("unknown");
}

std::optional<std::string> exec(sqlite3* db, std::string_view sql) {
    // sqlite3_exec wants a NUL-ended string, which a view does not promise.
    std::string text(sql);
    char* message = nullptr;
    int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK) {
        sqlite3_free(message);
        return std::nullopt;
    }
    std::string out = message && *message ? std::string(message) : std::string("unknown");
    sqlite3_free(message);
    return out;
}

void keepPrivate(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const std::filesystem::path file = path + suffix;
        auto st = FileStatus::ofEntry(file);
        // Mode 0644 & 077 gives 044, so that file is narrowed to 0600; 0600 or 0400 gives 0 and is
        // left as it is.
        if (!st || !st->isRegular() || (st->mode & 077) == 0) continue;
        std::error_code ec;
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace, ec);
    }
}

}  // namespace orlen::sqlite
