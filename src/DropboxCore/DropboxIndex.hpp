#pragma once
// What the chosen Dropbox folders of one owner hold: per folder (a root) the
// playable files as rows, the cursor of the listing that produced them, when
// that cursor chain began and when the root was stored. The index keeps one
// owner at a time and writes it to a JSON file per owner, so the library shows
// the last listing at once after a restart and a scan can resume from the
// stored cursor.
//
// Every result is stored under the ticket its work began under: a result
// whose ticket is no longer current, whose owner is not the loaded one or
// whose folder is no longer chosen is refused.
//
// The instance is used on the main loop only and has no lock. `list`, `merge`
// and `title` touch no shared state and run on any thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "DropboxCore/DropboxAPI.hpp"
#include "DropboxCore/DropboxCredentials.hpp"

namespace orlen {

class DropboxIndex {
public:
    // The only file version read or written.
    static constexpr int version = 3;
    // A cursor chain this old (seconds) is not resumed: the folder is listed in full.
    static constexpr double cursorMaxAge = 86'400;
    // The file's dates count seconds from 2001-01-01 UTC; in memory they count from 1970.
    static constexpr double fileEpoch = 978'307'200;
    static constexpr std::string_view legacyName = "dropbox-index.json";

    // One playable file. `id` is its Dropbox display path without the leading "/".
    struct Row {
        std::string id;
        std::string title;
        std::string kind;
        std::int64_t size = 0;
        bool operator==(const Row&) const = default;
    };

    // One chosen folder. Dates are seconds since 1970 UTC.
    struct Root {
        std::vector<Row> rows;  // sorted by title, then id
        std::optional<std::string> cursor;
        std::optional<double> cursorAt;  // when the chain behind `cursor` began: the last full listing
        std::optional<double> listedAt;  // when the root was last stored
        bool operator==(const Root&) const = default;
    };

    // The content of an index file.
    struct File {
        int version = DropboxIndex::version;
        std::string owner;
        std::map<std::string, Root> roots;
        bool operator==(const File&) const = default;
    };

    // What this run knows of a root.
    struct RootState {
        enum class Kind { previous, cached, current };
        Kind kind = Kind::cached;
        std::string reason;  // with `previous`: why the last listing failed

        static RootState previous(std::string reason) { return {Kind::previous, std::move(reason)}; }
        bool operator==(const RootState&) const = default;
    };

    // One folder's listing result.
    struct Listing {
        std::vector<Row> rows;              // merged and sorted
        std::optional<std::string> cursor;  // the last page's
        std::optional<std::string> from;    // the cursor continued from; none for a full listing
        int pages = 1;
        bool operator==(const Listing&) const = default;
    };

    // Where an incremental listing starts: the stored cursor and its rows.
    struct Resume {
        std::string cursor;
        std::vector<Row> rows;
        bool operator==(const Resume&) const = default;
    };

    // The kind of file a Dropbox display path is ("video", "audio"), or none
    // for a file that is no row. Called on listing threads.
    using Classify = std::function<std::optional<std::string>(std::string_view pathDisplay)>;

    // An index over `directory`: each owner's "dropbox-index-<owner>.json" and
    // the legacy "dropbox-index.json" there. Without a folder nothing is read
    // or written and saving always succeeds.
    static DropboxIndex inDirectory(std::optional<std::filesystem::path> directory);
    // An index kept in the one `file` whatever the owner; no legacy file.
    static DropboxIndex atFile(std::optional<std::filesystem::path> file);

    // "dropbox-index-" + owner + ".json" in `directory`, when the owner is not
    // empty and holds only letters, marks, numbers (any script) and "-".
    static std::optional<std::filesystem::path> ownerFile(const std::optional<std::filesystem::path>& directory,
                                                          std::string_view owner);

    // Switches to `viewer`: clears the roots, the states and the wanted set,
    // then loads the viewer's file, else the legacy file, when one is of this
    // version and names the viewer (an account's "dbx-" owner or "rclone").
    void adopt(const std::optional<std::string>& viewer);

    // The rows of `folders` in that order, for the loaded owner only.
    std::vector<Row> rows(const std::optional<std::string>& viewer, const std::vector<std::string>& folders) const;
    std::map<std::string, std::size_t> counts(const std::optional<std::string>& viewer) const;
    bool has(const std::string& folder, const std::optional<std::string>& viewer) const;
    std::optional<RootState> state(const std::string& folder) const;
    std::optional<std::string> savedCursor(const std::string& folder) const;

    // The start of an incremental listing of `folder`: when the loaded owner
    // is the ticket's, the root has a cursor and its chain is younger than
    // `cursorMaxAge` at `now` (a chain without a start is never young).
    std::optional<Resume> resume(const std::string& folder, const DropboxTicket& ticket, double now) const;
    // Stores a listing made under `ticket` when it is still `current`, the
    // loaded owner is its owner, the folder is wanted and, for an incremental
    // listing, the root still has the cursor it continued from.
    bool apply(const std::string& folder, Listing listing, const DropboxTicket& ticket,
               const std::optional<DropboxTicket>& current, double now);
    // Records a failed listing under the same first tests as `apply`; the rows stay.
    bool markPrevious(const std::string& folder, const std::string& reason, const DropboxTicket& ticket,
                      const std::optional<DropboxTicket>& current);
    // Keeps only the roots of `keep`, which become the wanted folders; true
    // when a root went.
    bool prune(const std::set<std::string>& keep);
    // Writes the loaded owner's file atomically; true on success and when
    // there is nothing to write (no owner, or no file for it).
    bool save();

    const std::optional<std::string>& owner() const { return owner_; }
    const std::optional<std::set<std::string>>& wanted() const { return wanted_; }
    const std::map<std::string, Root>& roots() const { return roots_; }
    bool unsaved() const { return unsaved_; }
    const std::optional<std::string>& lastSaveError() const { return lastSaveError_; }
    std::optional<std::filesystem::path> fileFor(std::string_view owner) const;
    const std::optional<std::filesystem::path>& file() const { return file_; }
    const std::optional<std::filesystem::path>& legacyFile() const { return legacyFile_; }

    // Lists `folder` from `resume` through every page, or in full (the path
    // "/" + folder, recursively) without one or when Dropbox answers reset on
    // any page; every other failure is thrown and no page is used.
    static Listing list(const DropboxAPI& api, const std::string& folder, const std::optional<Resume>& resume,
                        const Classify& classify);
    // `base` with `entries` applied, keyed by the lower-cased path, sorted by
    // title, then id.
    static std::vector<Row> merge(std::vector<Row> base, const std::vector<DropboxAPI::Entry>& entries,
                                  const Classify& classify);
    // The last path component without its extension, "." and "_" as spaces,
    // spaces and tabs trimmed.
    static std::string title(std::string_view path);

    // The file's JSON text (compact; optional members left out). Throws
    // std::invalid_argument for text that is not UTF-8 or a date that is no number.
    static std::string encode(int fileVersion, std::string_view owner, const std::map<std::string, Root>& roots);
    static std::string encode(const File& file) { return encode(file.version, file.owner, file.roots); }
    // None when a member is missing or of another type anywhere.
    static std::optional<File> decode(std::string_view text);

private:
    DropboxIndex(std::optional<std::filesystem::path> directory, std::optional<std::filesystem::path> file);
    // Tests 1 to 4 of storing a result.
    bool accepts(const std::string& folder, const DropboxTicket& ticket,
                 const std::optional<DropboxTicket>& current) const;
    std::optional<File> candidate(const std::optional<std::filesystem::path>& path, const std::string& viewer,
                                  bool setAsideRefused) const;

    std::optional<std::filesystem::path> directory_;
    std::optional<std::filesystem::path> file_;
    std::optional<std::filesystem::path> legacyFile_;
    std::optional<std::string> owner_;
    std::optional<std::set<std::string>> wanted_;
    std::map<std::string, Root> roots_;
    std::map<std::string, RootState> states_;
    bool unsaved_ = false;
    std::optional<std::string> lastSaveError_;
};

}  // namespace orlen
