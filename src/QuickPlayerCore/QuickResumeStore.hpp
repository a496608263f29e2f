#pragma once
// Where the user stopped in each file the Quick Player played, kept in one
// small JSON file so the next opening of the same file starts there. A file is
// known by its path, size and modification time, so editing or replacing it
// forgets its point. At most 300 entries are kept, the newest.
//
// Every operation may be called from any thread. Saves encode the entries under
// the lock and write the text on the store's own serial queue, in order, through
// an atomic replace; during playback they happen at most once a minute unless
// a caller forces one.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Platform/Clock.hpp"
#include "Platform/SerialQueue.hpp"

namespace orlen {

class QuickResumeStore {
public:
    static constexpr std::size_t limit = 300;
    static constexpr double saveInterval = 60;  // seconds between saves while playing
    // "updated" in the file counts from 2001-01-01 00:00:00 UTC.
    static constexpr double referenceDateOffset = 978'307'200;

    // Opens `file` at once. A missing file is an empty store; one that cannot
    // be read or decoded is set aside as "refused-<name>" (logged once) and
    // the store starts empty.
    // Its entries are stamped, and its writes spaced, by `clock`.
    QuickResumeStore(std::filesystem::path file, std::shared_ptr<Clock> clock);
    QuickResumeStore(const QuickResumeStore&) = delete;
    QuickResumeStore& operator=(const QuickResumeStore&) = delete;

    struct Lookup {
        std::optional<std::string> identity;  // absent when the file cannot be known
        std::optional<double> position;       // the resume point, when there is a useful one
    };
    // The file's identity and resume point. No identity when its attributes
    // cannot be read or its path is not UTF-8.
    Lookup lookup(const std::filesystem::path& file) const;

    // Records a point; saves when `flush` or when the last save is more than a
    // minute old. Non-finite values and identities that are not UTF-8 are
    // ignored.
    void record(const std::string& identity, double position, double duration, bool flush);
    // Forgets the file's point and saves at once when there was one.
    void finished(const std::optional<std::string>& identity);
    std::size_t count() const;
    void saveIfUnsaved();
    // Waits until the writes queued before the call are done or `deadline`
    // passed.
    void flush(std::chrono::steady_clock::time_point deadline);

    // The identity text of a file of `size` bytes modified at `modified`
    // (seconds since 1970, truncated toward zero).
    static std::string identity(const std::string& path, std::uint64_t size, double modified);
    // Whether an entry gives a resume point.
    static bool resumable(double position, double duration);

private:
    struct Entry {
        double position = 0;
        double duration = 0;
        double updated = 0;  // wall seconds since 1970
    };
    void load();
    void save();
    // The file's text; throws when an entry cannot be written as JSON.
    static std::string encode(const std::map<std::string, Entry>& entries, std::size_t sizeHint);

    std::filesystem::path url_;
    std::shared_ptr<Clock> clock_;
    mutable std::mutex lock_;
    std::map<std::string, Entry> entries_;
    bool unsaved_ = false;
    std::size_t lastSize_ = 0;  // of the last text encoded, to size the next
    double lastWrite_;  // monotonic seconds
    // Last, so it is destroyed first: its worker finishes the queued writes
    // while everything they touch still exists.
    SerialQueue io_{"com.marivone.orlen.quickplayer.resume"};
};

}  // namespace orlen
