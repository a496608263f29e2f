#pragma once
// An open file descriptor, closed when its owner goes. Move-only.
#include <string>
#include <utility>

namespace orlen {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }

    // A device node (a GPU's render node...) opened for reading and writing,
    // close-on-exec; none held when it cannot be opened.
    static FileDescriptor openDevice(const std::string& path);
    // A file opened for reading only, close-on-exec (a FIFO or device is not
    // waited on); none held, with the errno in `error`, when it cannot be opened.
    static FileDescriptor openRead(const std::string& path, int* error = nullptr);
    // A file opened for reading only, never through a link as its last part
    // and without waiting on a FIFO, close-on-exec; none held (with the errno
    // in `error`) when it cannot be opened.
    static FileDescriptor openForReading(const std::string& path, int* error = nullptr);

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes the descriptor held (if any) and holds `fd` instead.
    void reset(int fd = -1);
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

}  // namespace orlen
