#pragma once
// One media library in one SQLite file: a row per media file with what the
// scanner found and what title matching learned. Rows are inserted and
// updated, never deleted. Every operation holds the store's lock from its
// first statement to its last, so calls from several threads never interleave
// (a write can never join another call's transaction).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MediaLibrary/MediaItem.hpp"
#include "MediaLibrary/Sqlite.hpp"

namespace orlen {

class LibraryStore {
public:
    struct Err {
        enum class Case { open, sql };
        Case which = Case::sql;
        std::string text;
        static Err open(std::string path) { return {Case::open, std::move(path)}; }
        static Err sql(std::string text) { return {Case::sql, std::move(text)}; }
        // As shown: open("<path>") or sql("<text>").
        std::string shown() const;
        bool operator==(const Err&) const = default;
    };
    template <class T>
    using Result = std::expected<T, Err>;

    // A row with its match columns, as the library server lists it.
    struct EnrichedItem {
        std::string path;
        MediaKind kind = MediaKind::video;
        std::int64_t sizeBytes = 0;
        std::string displayTitle;
        std::optional<std::string> matchedTitle;
        std::optional<std::string> matchedYear;
        std::optional<std::string> artworkPath;
        std::optional<std::string> matchSource;
        std::optional<std::string> matchedSeries;
    };

    // A row that lacks a title or artwork, as the attention sheet lists it.
    struct Attention {
        std::string path;
        MediaKind kind = MediaKind::video;
        std::string displayTitle;
        std::string filename;
        std::string note;
        bool hasArtwork = false;
        bool isNamed = false;
        std::optional<std::string> source;
    };

    // What setMatch stores.
    struct Match {
        std::string title;
        std::optional<std::string> year;
        std::optional<std::string> artworkPath;
        std::string source;
        std::string matchID;
        std::optional<std::string> note;
        std::optional<std::string> series;
    };

    struct Options {
        // Called with the text of every statement the connection starts
        // (not those of triggers), for measuring what a call runs.
        std::function<void(std::string_view sql)> statementObserver;
    };

    // Opens (creating when missing) the file and brings `items` to its full
    // layout: the nine match columns added in order, then the series backfill.
    static Result<std::unique_ptr<LibraryStore>> open(const std::filesystem::path& path, Options options = {});
    ~LibraryStore();
    LibraryStore(const LibraryStore&) = delete;
    // Copies what the file's write-ahead log holds into the database and syncs
    // it, through a connection of its own (the store's readers and writers go
    // on meanwhile; pages a reader still needs are left for later), so that
    // the store's close, which copies and syncs whatever is left, finds
    // nothing to do. For a thread that may wait for the disk.
    static Result<void> checkpoint(const std::filesystem::path& path);
    LibraryStore& operator=(const LibraryStore&) = delete;

    // Writes. An update of a path without a row changes nothing.
    Result<void> upsert(const MediaItem& item);
    // The same upsert for many files, in transactions of at most 1,000 rows;
    // an unchanged row is not rewritten. When a row fails, the rows before it
    // are committed and its error is returned.
    Result<void> upsertAll(std::span<const MediaItem> items);
    Result<void> setMatch(std::string_view path, const Match& match);
    Result<void> setManualTitle(std::string_view path, std::string_view title);
    Result<void> setMatchFailed(std::string_view path, const std::optional<std::string>& note);
    Result<void> setArtwork(std::string_view path, const std::optional<std::string>& artworkPath,
                            const std::optional<std::string>& note);
    // Sets refused videos back to waiting, except those whose note matches one
    // of the LIKE patterns of `keep` or whose path `where` refuses; the count
    // of rows changed. `where` is called under the store's lock.
    Result<std::int64_t> clearRefusals(std::span<const std::string> keep,
                                       const std::function<bool(const std::string&)>& where);

    // Reads.
    Result<std::vector<Attention>> needingAttention(int limit);
    Result<std::vector<MediaItem>> needingMatch(std::optional<MediaKind> kind, int limit);
    Result<std::vector<MediaItem>> needingMatch(std::span<const std::string> among, std::optional<MediaKind> kind,
                                                int limit);
    Result<std::vector<EnrichedItem>> listEnriched(int limit);
    // All rows by path; a limit outside 32 bits is refused.
    Result<std::vector<MediaItem>> list(std::int64_t limit);
    // (audio, video) row counts.
    Result<std::pair<std::int64_t, std::int64_t>> counts();

    // The display titles of a path without a matched title.
    static std::string enrichedDisplayTitle(std::string_view path);
    static std::string attentionDisplayTitle(std::string_view path);

private:
    LibraryStore(sqlite::Connection db, Options options);
    Result<void> runWrite(std::string_view sql, std::string_view label, const std::function<void(sqlite::Statement&)>& bind);
    Result<std::vector<MediaItem>> needingMatchBatch(std::span<const std::string> paths, bool restricted,
                                                     std::optional<MediaKind> kind, std::int64_t limit);

    std::recursive_mutex mutex_;
    sqlite::Connection db_;
    std::unique_ptr<Options> options_;
};

}  // namespace orlen
