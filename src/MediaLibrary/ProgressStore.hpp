#pragma once
// Watch progress in one SQLite file ("progress.sqlite"): one row per library
// item in the table `progress`, keyed by ProgressPolicy::key. Each call
// prepares, binds, steps and finalizes its own statement; no lock (one owner
// thread).
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "MediaLibrary/LibraryStore.hpp"
#include "MediaLibrary/PlaybackProgress.hpp"
#include "MediaLibrary/Sqlite.hpp"

namespace orlen {

class ProgressStore {
public:
    // open("<path>") when the file cannot be opened; sql("<what>") for the
    // database's message when the table cannot be made, or one of "prepare
    // write", "step write", "prepare forget", "step forget", "prepare snapshot".
    using Err = LibraryStore::Err;
    template <class T>
    using Result = std::expected<T, Err>;

    // Opens (creating when missing) the file and makes the table when missing.
    // A file that is not a database fails with the database's message and is
    // left as it was.
    static Result<std::unique_ptr<ProgressStore>> open(const std::filesystem::path& path);

    // Stores a playback report when it is worth recording (a finish stores the
    // duration as the position); whether a row was written.
    Result<bool> record(std::string_view peer, std::string_view itemID, std::string_view title, std::string_view kind,
                        double position, double duration);
    // Stores the item as finished at `duration`, without any threshold.
    Result<void> markWatched(std::string_view peer, std::string_view itemID, std::string_view title,
                             std::string_view kind, double duration);
    // Deletes the item's row; an unknown item is no error.
    Result<void> forget(std::string_view peer, std::string_view itemID);
    // Every row by key. A step that fails ends the reading with the rows so far.
    Result<std::map<std::string, PlaybackProgress>> snapshot();

private:
    explicit ProgressStore(sqlite::Connection db) : db_(std::move(db)) {}
    Result<void> write(std::string_view peer, std::string_view itemID, std::string_view title, std::string_view kind,
                       double position, double duration, bool finished);

    sqlite::Connection db_;
};

}  // namespace orlen
