/*
 * Opens lock files and applies flock to them, handing failures back as errno values. Both ways of
 * opening share one flag builder and pass the raw descriptor to `adoptOpened`, which takes
 * ownership of it. The lock belongs to the open file description, so two separate opens of one
 * file compete even within one process.
 */
#include "Platform/FileLock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace orlen {

namespace {

int openFlags(const FileLock::OpenOptions& options) {
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (options.create) flags |= O_CREAT;
    // O_EXCL is defined only together with O_CREAT, so `exclusive` alone has no effect.
    if (options.create && options.exclusive) flags |= O_EXCL;
    if (!options.followLinks) flags |= O_NOFOLLOW;
    return flags;
}

}  // namespace

std::optional<FileLock> FileLock::adoptOpened(int raw, int* error) {
    FileDescriptor fd(raw);
    if (!fd) {
        // This is still the errno of the caller's open, so no other system call may come before
        // it.
        if (error) *error = errno;
        return std::nullopt;
    }
    // Non-blocking only for the open; waiting for the lock blocks.
    int current = ::fcntl(fd.get(), F_GETFL);
    if (current >= 0) ::fcntl(fd.get(), F_SETFL, current & ~O_NONBLOCK);
    if (error) *error = 0;
    return FileLock(std::move(fd));
}

std::optional<FileLock> FileLock::openIn(const DirectoryHandle& folder, const std::string& name, OpenOptions options,
                                         int* error) {
    return adoptOpened(::openat(folder.descriptor(), name.c_str(), openFlags(options), static_cast<mode_t>(options.mode)),
                       error);
}

std::optional<FileLock> FileLock::open(const std::filesystem::path& path, OpenOptions options, int* error) {
    return adoptOpened(::open(path.c_str(), openFlags(options), static_cast<mode_t>(options.mode)), error);
}

int FileLock::tryLock(Kind kind) {
    // Changing the kind of a lock already held is not atomic: the old lock goes first, and a
    // refused change can leave none.
    return ::flock(fd_.get(), (kind == Kind::shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0 ? 0 : errno;
}

int FileLock::lock(Kind kind) {
    int rc;
    do rc = ::flock(fd_.get(), kind == Kind::shared ? LOCK_SH : LOCK_EX);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

int FileLock::lockWithin(Kind kind, double wait, double retry) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
    for (;;) {
        const int result = tryLock(kind);
        if (result != EWOULDBLOCK && result != EINTR) return result;
        // The deadline is checked after a try, so a `wait` of 0 still makes one attempt. Sleeps
        // are not shortened: with `wait` 1 and `retry` 0.4, tries fall near 0, 0.4, 0.8 and 1.2
        // seconds.
        if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
        std::this_thread::sleep_for(std::chrono::duration<double>(retry));
    }
}

void FileLock::unlock() { ::flock(fd_.get(), LOCK_UN); }

int FileLock::setMode(unsigned mode) { return ::fchmod(fd_.get(), static_cast<mode_t>(mode & 07777)) == 0 ? 0 : errno; }

int FileLock::setGroup(unsigned group) {
    // An owner of -1 tells fchown to leave the owner alone.
    return ::fchown(fd_.get(), static_cast<uid_t>(-1), static_cast<gid_t>(group)) == 0 ? 0 : errno;
}

}  // namespace orlen
