#pragma once
// A file opened to be sent to a peer: opened without following a final link,
// never blocking on a FIFO or device, with its real path as the system
// resolves it, and sent to a socket in bounded pieces (sendfile).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/FileDescriptor.hpp"

namespace orlen {

class ServedFile {
public:
    // The regular file at `path` (a link at its end is refused); nullopt when
    // it cannot be opened or is no regular file.
    static std::optional<ServedFile> open(const std::filesystem::path& path);
    // An anonymous in-memory file holding `bytes` (memfd), for a reply built
    // once and sent many times without a copy; its real path is empty.
    static std::optional<ServedFile> holding(std::string_view bytes);

    std::int64_t size() const { return size_; }
    // The path of the opened file with every link resolved.
    const std::string& realPath() const { return realPath_; }

    // Sends up to `count` bytes from `offset` to the socket `socket` (which may
    // be non-blocking); the bytes sent, 0 at the end of the file, or -errno
    // (-EPIPE when the peer has gone, on a thread that called
    // holdBrokenPipes; sendfile has no MSG_NOSIGNAL).
    std::int64_t sendTo(int socket, std::int64_t offset, std::size_t count) const;
    // Writes what goes before a body (a reply's head) on a non-blocking
    // socket, held back to leave in one packet with the body's first bytes:
    // the count written, or -errno (-EAGAIN when the socket takes nothing now).
    static std::int64_t sendLeading(int socket, std::string_view bytes);
    // Blocks SIGPIPE on the calling thread, so that a send to a peer that hung
    // up is an error for this thread instead of the end of the process. For
    // threads that run sendTo; sendTo takes the held signal back.
    static void holdBrokenPipes();
    // Takes back the SIGPIPE that a send to a peer that hung up raised on a
    // thread holding it, so that it is never delivered later.
    static void forgetBrokenPipe();
    // Reads the whole file (for small files such as artwork); nullopt on error.
    std::optional<std::string> readAll() const;

    // Whether `path`, its final link not followed, still names this very
    // file (device and inode) as a regular file with the size and
    // modification time it had when opened: one lstat, for a file kept open
    // to serve the same path again. Always false for an in-memory file.
    bool stillAt(const std::filesystem::path& path) const;

    // What identifies the opened file and its state at opening.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;
        bool operator==(const Identity&) const = default;
    };

private:
    ServedFile(FileDescriptor fd, Identity identity, std::string realPath)
        : fd_(std::move(fd)), size_(identity.size), identity_(identity), realPath_(std::move(realPath)) {}
    FileDescriptor fd_;
    std::int64_t size_ = 0;
    Identity identity_;
    std::string realPath_;
};

}  // namespace orlen
