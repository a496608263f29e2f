#pragma once
// The file operations the standard library has no word for.
#include <filesystem>

namespace orlen {

struct FileSystem {
    // Renames `from` to `to` only when nothing is named `to` yet; 0 or the errno
    // (EEXIST when the name is taken).
    static int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
    // Creates an empty file exclusively (never through a link) with `mode`
    // (the umask applies); 0 or the errno.
    static int createExclusive(const std::filesystem::path& path, unsigned mode);
    // Whether this process may create and remove entries in the folder.
    static bool canWriteInto(const std::filesystem::path& folder);
};

}  // namespace orlen
