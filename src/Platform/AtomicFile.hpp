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
    struct Options {
        // The new file's mode, whatever the umask.
        mode_t mode = 0644;
        // After the rename the named file must be a regular file of this user
        // with exactly `mode`, and must read back byte for byte (for files
        // whose loss cannot be repaired, such as a key).
        bool readBack = false;
        // Never takes the place of an existing file: the rename fails with
        // EEXIST instead (for backups that must not overwrite each other).
        bool noReplace = false;
        // Missing parent folders are made first; when false, a missing folder
        // fails the write.
        bool createFolders = true;
        // Flushes the file and its folder to the disk before answering. Off
        // for reports in the temporary folder, rewritten often and of no use
        // after a restart: readers still see the old file or the new one
        // whole, never part of one.
        bool durable = true;
    };

    // The step that failed.
    enum class Step { createTemporary, write, flush, replace, readBack };
    // What the read-back found instead of the file written.
    enum class Mismatch { none, notRegular, notOwned, mode, content };
    struct Failure {
        Step step = Step::write;
        int error = 0;  // the failed call's errno; 0 when a check failed
        Mismatch mismatch = Mismatch::none;
        mode_t foundMode = 0;   // with Mismatch::mode
        std::string temporary;  // the temporary file's name (not its folder)
        // One line, as write() answers it.
        std::string text() const;
    };

    // Writes `bytes` to a temporary file beside `path` (created exclusively,
    // never following a link, with the mode asked), fsyncs it, renames it over
    // `path` and fsyncs the folder. Creates missing parent folders (unless told not to). On failure
    // before the rename, leaves any earlier file untouched.
    static std::optional<Failure> replace(const std::filesystem::path& path, std::string_view bytes, Options options);

    // replace() with `mode` and no read-back; the reason of a failure as text.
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
