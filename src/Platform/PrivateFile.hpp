#pragma once
// A small file that holds a secret, read only when it is the user's own: the
// path must name a regular file (not a link) that belongs to this user and
// that neither the group nor others may read. `readOwn` reads a file another
// program of this user wrote (a test driver's request) under the same rule
// without the test of its mode.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace orlen {

struct PrivateFile {
    enum class Refusal { missing, unreadable, link, notRegular, notOwned, shared };
    struct Read {
        std::optional<std::string> text;  // the content, when read
        std::optional<Refusal> refusal;   // why not
        // The permission bits (07777) fstat gave the opened file; 0777 when
        // it could not be opened or looked at.
        unsigned mode = 0777;
    };
    // At most `limit` bytes; a longer file is unreadable.
    static Read read(const std::filesystem::path& path, std::size_t limit = 1 << 20);
    // The same test of who owns the file, with any mode: a regular file (not
    // a link) that belongs to this user, read from the descriptor that was
    // tested, so a swap to a link between the test and the read is refused.
    // At most `limit` bytes.
    static Read readOwn(const std::filesystem::path& path, std::size_t limit);
    // Whether the refusal is about who may read the file (not that it is
    // missing or could not be read).
    static bool unsafe(Refusal refusal) {
        return refusal == Refusal::link || refusal == Refusal::notRegular || refusal == Refusal::notOwned ||
               refusal == Refusal::shared;
    }
};

}  // namespace orlen
