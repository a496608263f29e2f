#pragma once
// Whole-file writes that never leave a half-written file behind, and the rule
// for files that cannot be read: they are set aside, never deleted.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace orlen {

struct AtomicFile {
    // Writes `bytes` to a temporary file beside `path` (created exclusively,
    // never following a link, with `mode`), fsyncs it, renames it over `path` and
    // fsyncs the folder. Creates missing parent folders. On failure returns the
    // reason and leaves any earlier file untouched.
    static std::optional<std::string> write(const std::filesystem::path& path, std::string_view bytes,
                                            mode_t mode = 0644);

    // Reads a whole file; nullopt when it does not exist or cannot be read.
    // `missing` (when given) tells the two apart.
    static std::optional<std::string> read(const std::filesystem::path& path, bool* missing = nullptr);

    // Moves an unreadable file out of the way as "refused-<name>" in the same
    // folder (or "refused-<name>.<n>" when that name is taken) and returns where
    // it went.
    static std::optional<std::filesystem::path> setAside(const std::filesystem::path& path);
};

}  // namespace orlen
