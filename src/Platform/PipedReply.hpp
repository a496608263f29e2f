#pragma once
// A reply built once and sent to many peers without its bytes being copied or
// looked up page by page again: they sit in the pages of a pipe of its own,
// and each sending duplicates the references to those pages (tee) into the
// sender's pipe and moves them on into the socket (splice).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "Platform/FileDescriptor.hpp"

namespace orlen {

class PipedReply {
public:
    // The reply holding `bytes`; nullopt when they do not fit in one pipe
    // (the system's pipe-max-size) or no pipe can be made.
    static std::optional<PipedReply> holding(std::string_view bytes);

    std::int64_t size() const { return size_; }

    // The pipe through which one thread sends replies; reused from one reply
    // to the next, and empty between them.
    class Sender {
    public:
        // Sends `reply` from its first byte to the non-blocking socket
        // `socket`: the count the socket took (all of it, or fewer when its
        // buffer filled; 0 also when the reply could not be put through the
        // pipe), or -errno when the socket failed (-EPIPE when the peer has
        // gone, on a thread that called ServedFile::holdBrokenPipes). Whatever
        // the socket did not take is dropped: the caller sends it from
        // elsewhere.
        std::int64_t send(const PipedReply& reply, int socket);

    private:
        bool ready(int capacity);
        bool drain();
        FileDescriptor in_, out_;  // the pipe's reading and writing ends
        FileDescriptor null_;      // /dev/null, where a short send's rest goes
        int capacity_ = 0;
    };

private:
    PipedReply(FileDescriptor in, FileDescriptor out, std::int64_t size, int capacity)
        : in_(std::move(in)), out_(std::move(out)), size_(size), capacity_(capacity) {}
    FileDescriptor in_, out_;  // the pipe holding the reply
    std::int64_t size_ = 0;
    int capacity_ = 0;  // the pipe's size in bytes
};

}  // namespace orlen
