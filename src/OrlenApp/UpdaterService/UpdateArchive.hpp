#pragma once
// Unpacking a downloaded update: a tar archive, compressed with zstd or gzip
// (judged by its content), read with libarchive from the descriptor the
// download wrote and the checks read, into a folder held by descriptor.
//
// Only folders, regular files and relative links that stay inside the folder
// are written, each through its parent's descriptor without following a link
// (so nothing lands outside it); an absolute name, a ".." step, a hard link,
// a device, FIFO or socket, a set-user or set-group bit, a name given twice,
// or more than the limits of bytes or entries refuses the whole archive.
// Permission bits are kept; owners, extended attributes and ACLs are not.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Platform/DirectoryHandle.hpp"

namespace qx {

struct UpdateArchive {
    struct Limits {
        std::uint64_t maxBytes = 4ull << 30;
        std::size_t maxEntries = 200000;
    };
    // Unpacks the archive open (readable) as `fd`, from its start, into
    // `into`; nullopt, or why it was refused (what was written stays).
    static std::optional<std::string> unpack(int fd, const orlen::DirectoryHandle& into, const Limits& limits);
};

}  // namespace qx
