#pragma once
// The plain calls on an open descriptor that callers holding one make
// themselves: one write, one read, a second descriptor for it, a sync to
// stable storage, its owner's group and mode, and the path the descriptor was
// opened under.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orlen {

struct DescriptorCalls {
    // One write call of `bytes`: the count written, or -1 with the errno in `error`.
    static long writeOnce(int fd, std::string_view bytes, int* error = nullptr);
    // One read call of up to `size` bytes (retried on EINTR): the count read
    // (0 at the end), or -1 with the errno in `error`.
    static long readSome(int fd, char* into, std::size_t size, int* error = nullptr);
    // One positioned read (pread) of up to `size` bytes at `offset`, the file
    // offset unchanged (retried on EINTR): the count read (0 at the end), or
    // -1 with the errno in `error`.
    static long readAt(int fd, long long offset, char* into, std::size_t size, int* error = nullptr);
    // Moves the file offset back to the start: 0 or the errno.
    static int rewind(int fd);
    // A second descriptor for the same open file (close-on-exec), or -1
    // with the errno in `error`.
    static int duplicate(int fd, int* error = nullptr);
    // fsync: 0 or the errno.
    static int sync(int fd);
    // fchmod of the permission bits (07777): 0 or the errno.
    static int setMode(int fd, unsigned mode);
    // fchown to `group`, the owner unchanged: 0 or the errno.
    static int setGroup(int fd, unsigned group);
    // The path the kernel keeps for the open file (/proc/self/fd); nullopt
    // when it cannot be read.
    static std::optional<std::string> pathOf(int fd);
};

}  // namespace orlen
