#include "Platform/FileLock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace orlen {

std::optional<FileLock> FileLock::open(const std::filesystem::path& path, OpenOptions options, int* error) {
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (options.create) flags |= O_CREAT;
    if (!options.followLinks) flags |= O_NOFOLLOW;
    FileDescriptor fd(::open(path.c_str(), flags, static_cast<mode_t>(options.mode)));
    if (!fd) {
        if (error) *error = errno;
        return std::nullopt;
    }
    // Non-blocking only for the open; waiting for the lock blocks.
    int current = ::fcntl(fd.get(), F_GETFL);
    if (current >= 0) ::fcntl(fd.get(), F_SETFL, current & ~O_NONBLOCK);
    if (error) *error = 0;
    return FileLock(std::move(fd));
}

int FileLock::tryLock(Kind kind) {
    return ::flock(fd_.get(), (kind == Kind::shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0 ? 0 : errno;
}

int FileLock::lock(Kind kind) {
    int rc;
    do rc = ::flock(fd_.get(), kind == Kind::shared ? LOCK_SH : LOCK_EX);
    while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

void FileLock::unlock() { ::flock(fd_.get(), LOCK_UN); }

bool FileLock::setMode(unsigned mode) { return ::fchmod(fd_.get(), static_cast<mode_t>(mode)) == 0; }

}  // namespace orlen
