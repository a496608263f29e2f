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

FileDescriptor FileDescriptor::openForReading(const std::string& path, int* error) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (error) *error = fd ? 0 : errno;
    return fd;
}

}  // namespace orlen
