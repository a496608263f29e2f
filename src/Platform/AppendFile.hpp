#pragma once
// Appends to small text files (logs, reports) that other processes of this
// user may append to as well: each call opens, writes and closes. A link, a
// file that is not regular (a FIFO never holds up the caller) or a file of
// another user is refused.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace orlen {

struct AppendFile {
    struct Options {
        // The mode of a file this call creates (the umask applies).
        mode_t mode = 0600;
        // When not 0, a file that would grow past `cap` bytes is first moved
        // to "<name>" + `rolledSuffix` (replacing an older one) and started
        // afresh.
        std::uintmax_t cap = 0;
        const char* rolledSuffix = ".old";
        // False: only an existing file is appended to (nothing is created).
        bool create = true;
    };

    // Creates the missing folders and the file (unless Options::create is
    // false, when a missing file is answered false), then appends `text` with one
    // write (more only when the system takes part of it). False when any of
    // it could not be written.
    static bool append(const std::filesystem::path& path, std::string_view text, Options options);
    static bool append(const std::filesystem::path& path, std::string_view text) { return append(path, text, Options{}); }
};

}  // namespace orlen
