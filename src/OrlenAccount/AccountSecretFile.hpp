#pragma once
// A 32-byte secret kept in a file of its own, handed out only while the file
// still looks as this program left it: a regular file (not a link) of exactly
// 32 bytes, mode exactly 0600, owned by the real user, and made less than
// `maxAge` ago. Anything else counts as no secret, so a loosened, foreign,
// resized or stale file is never used. Stateless; takes no lock: the caller
// keeps two replacements of one path from running at once.
#include <filesystem>
#include <optional>

#include "Core/Bytes.hpp"

namespace orlen {

struct FileStatus;

struct AccountSecretFile {
    static constexpr double maxAge = 2'592'000;  // 30 days, in seconds
    static constexpr std::size_t secretSize = 32;

    // The secret, when the file is trusted at `now` (seconds since 1970). One
    // open that refuses a link, then the checks and the read on that same
    // descriptor, so a file swapped in between is never read.
    static std::optional<Bytes> trusted(const std::filesystem::path& path, double now);
    // Whether what the system says of an opened file passes: regular, mode
    // 0600, owned by `user`, made less than `maxAge` before `now` (a birth in
    // the future passes), 32 bytes. A file system that keeps no birth time
    // counts the modification time instead: the file is written once.
    static bool trustedStatus(const FileStatus& status, unsigned user, double now);
    // Writes `bytes` to "<name>.new" (made anew, 0600, exclusively), syncs it,
    // renames it over `path` and reads it back through `trusted` at `now` (the
    // system's time when none). True when the new secret is in place and
    // trusted; otherwise the file at `path` is removed (the old secret too)
    // and the answer is false.
    static bool replace(const std::filesystem::path& path, ByteView bytes, std::optional<double> now = std::nullopt);
    // "<name>.new" beside `path`.
    static std::filesystem::path temporaryPath(const std::filesystem::path& path);
};

}  // namespace orlen
