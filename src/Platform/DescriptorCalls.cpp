/*
 * Thin wrappers over single system calls that hand `errno` back, either through an optional out
 * parameter or as the return value, with 0 for success.
 */
#include "Platform/DescriptorCalls.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlen {

// An interrupted or short write goes to the caller as it is, unlike the reads below, which retry
// on EINTR.
long DescriptorCalls::writeOnce(int fd, std::string_view bytes, int* error) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && error) *error = errno;
    return static_cast<long>(n);
}

long DescriptorCalls::readSome(int fd, char* into, std::size_t size, int* error) {
    for (;;) {
        ssize_t n = ::read(fd, into, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (error) *error = errno;
        return -1;
    }
}

// `pread` leaves the descriptor's own offset alone, so this doesn't disturb a sequence of
// `readSome` calls.
long DescriptorCalls::readAt(int fd, long long offset, char* into, std::size_t size, int* error) {
    for (;;) {
        ssize_t n = ::pread(fd, into, size, static_cast<off_t>(offset));
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (error) *error = errno;
        return -1;
    }
}

int DescriptorCalls::rewind(int fd) { return ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno; }

int DescriptorCalls::duplicate(int fd, int* error) {
    // The copy shares its file offset with `fd`, so reading or rewinding one moves the other.
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0 && error) *error = errno;
    return copy;
}

int DescriptorCalls::sync(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int DescriptorCalls::setMode(int fd, unsigned mode) {
    // The mask drops file-type bits: 0100644 becomes 0644.
    return ::fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0 ? 0 : errno;
}

int DescriptorCalls::setGroup(int fd, unsigned group) {
    // A user id of -1 leaves the owner unchanged.
    return ::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(group)) == 0 ? 0 : errno;
}

std::optional<std::string> DescriptorCalls::pathOf(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char buf[1024];
    ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    // `readlink` adds no terminator, so the length must come from `n`.
    return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace orlen
