#pragma once
// Owning handles for SQLite connections and statements, with parameter binding
// only: a statement's text never carries a value from outside.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace orlen::sqlite {

struct ConnectionCloser {
    void operator()(sqlite3* db) const;
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

class Statement {
public:
    // The prepared statement, or nullopt when it cannot be prepared.
    static std::optional<Statement> prepare(sqlite3* db, std::string_view sql);

    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    ~Statement();

    // Parameters count from 1; texts are bound as copies.
    void bind(int index, std::string_view text);
    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bindNull(int index);
    void bind(int index, const std::optional<std::string>& text);

    // sqlite3_step's result code (SQLITE_ROW, SQLITE_DONE or an error).
    int step();
    void reset();
    void clearBindings();

    bool isNull(int column) const;
    // nullopt for NULL.
    std::optional<std::string> text(int column) const;
    std::int64_t integer(int column) const;
    double real(int column) const;

private:
    explicit Statement(sqlite3_stmt* s) : stmt_(s) {}
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs one or more statements without parameters; nullopt on success, else the
// database's message ("unknown" when it gives none).
std::optional<std::string> exec(sqlite3* db, std::string_view sql);

// The database's message for its last failure, "unknown" when it has none.
std::string lastMessage(sqlite3* db);

// The database file at `path` and the journals beside it readable by this
// user alone (0600): called right after the open, before the first write, so
// the journals SQLite makes later take that mode too. A link, or a file that
// is not there, is left alone.
void keepPrivate(const std::string& path);

}  // namespace orlen::sqlite
