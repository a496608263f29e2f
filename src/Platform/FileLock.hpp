#pragma once
// An advisory lock (flock) on an open file, shared between processes: held
// while the owner keeps the file open, dropped by the system when the file is
// closed or the process ends.
#include <filesystem>
#include <optional>

#include "Platform/DirectoryHandle.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FileStatus.hpp"

namespace orlen {

class FileLock {
public:
    enum class Kind { shared, exclusive };

    struct OpenOptions {
        bool create = false;       // create a missing file with `mode` (the umask applies)
        bool exclusive = false;    // with `create`: fail with EEXIST when the name exists
        unsigned mode = 0644;
        bool followLinks = true;   // false: a link in the last part is refused
    };

    // Opens `path` read-only and close-on-exec, without waiting on a FIFO;
    // nullopt with the errno in `error`. Nothing is locked yet.
    static std::optional<FileLock> open(const std::filesystem::path& path, OpenOptions options, int* error = nullptr);
    // The same for the entry `name` inside `folder`, named relative to its descriptor.
    static std::optional<FileLock> openIn(const DirectoryHandle& folder, const std::string& name, OpenOptions options,
                                          int* error = nullptr);

    // Takes the lock if no other holder stands in the way: 0, else the errno
    // (EWOULDBLOCK when another holds it, EINTR when a signal came first).
    int tryLock(Kind kind);
    // Waits for the lock through interruptions: 0, else the errno.
    int lock(Kind kind);
    // Tries every `retry` seconds for at most `wait` seconds, for callers that
    // must not hang on a stuck holder: 0, else the errno (EWOULDBLOCK when
    // another still held it at the end).
    int lockWithin(Kind kind, double wait, double retry);
    void unlock();
    // Leaves the open file, and the lock held on it, to the end of the
    // process: the system closes it after every destructor has run. For a
    // lock that must outlast the object that took it.
    void keepUntilExit() { (void)fd_.release(); }

    std::optional<FileStatus> status() const { return FileStatus::ofDescriptor(fd_.get()); }
    // Sets the file's permission bits (07777): 0, else the errno.
    int setMode(unsigned mode);
    // Sets the file's group, its owner unchanged: 0, else the errno.
    int setGroup(unsigned group);
    int descriptor() const { return fd_.get(); }

private:
    explicit FileLock(FileDescriptor fd) : fd_(std::move(fd)) {}
    // The result of an open call: the lock file, or nullopt with its errno.
    static std::optional<FileLock> adoptOpened(int raw, int* error);
    FileDescriptor fd_;
};

}  // namespace orlen
