#include "Platform/FileDescriptor.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace orlen {

void FileDescriptor::reset(int fd) {
    // close() is not retried: on Linux the descriptor is gone even when it
    // reports EINTR.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

FileDescriptor FileDescriptor::openDevice(const std::string& path) {
    return FileDescriptor(::open(path.c_str(), O_RDWR | O_CLOEXEC));
}

namespace {
// Read only and close-on-exec, without waiting on a FIFO or taking a
// terminal; `extra` adds flags. The errno in `error` (0 when opened).
FileDescriptor openReading(const std::string& path, int extra, int* error) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extra));
    if (error) *error = fd ? 0 : errno;
    return fd;
}
}  // namespace

FileDescriptor FileDescriptor::openRead(const std::string& path, int* error) { return openReading(path, 0, error); }

FileDescriptor FileDescriptor::openForReading(const std::string& path, int* error) {
    return openReading(path, O_NOFOLLOW, error);
}

}  // namespace orlen
