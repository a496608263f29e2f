#pragma once
// The file operations the standard library has no word for.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "Platform/FileDescriptor.hpp"

namespace orlen {

struct FileSystem {
    // The bytes of `path` when it is a regular file of at most `limit` bytes;
    // none for anything else. A FIFO or device is opened without waiting
    // and never read.
    static std::optional<std::string> readRegular(const std::filesystem::path& path, std::size_t limit);
    // Renames `from` to `to` only when nothing is named `to` yet; 0 or the errno
    // (EEXIST when the name is taken).
    static int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);
    // Renames `from` to `to`, taking the place of whatever `to` names in one
    // step (rename); 0 or the errno.
    static int renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
    // Creates an empty file exclusively (never through a link) with `mode`
    // (the umask applies); 0 or the errno.
    static int createExclusive(const std::filesystem::path& path, unsigned mode);
    // Makes a named pipe at `path` with exactly `mode` (the umask set aside
    // by a chmod of its own); 0 or the errno.
    static int makeFifo(const std::filesystem::path& path, unsigned mode);
    // Sets this process's umask; the previous one.
    static unsigned setUmask(unsigned mask);
    // An existing regular file (links followed) that this process may read.
    static bool isReadableFile(const std::filesystem::path& path);
    // Whether this process may create and remove entries in the folder.
    static bool canWriteInto(const std::filesystem::path& folder);
    // A new, empty folder of this user only (mode 0700) in the temporary
    // folder, named `prefix` and six random characters; nullopt when none
    // could be made (`error` then holds the errno).
    static std::optional<std::filesystem::path> makeTemporaryFolder(const std::string& prefix, int* error = nullptr);
    // The same inside `parent`.
    static std::optional<std::filesystem::path> makePrivateFolderIn(const std::filesystem::path& parent,
                                                                    const std::string& prefix, int* error = nullptr);
    // Whether programs may run from files of the file system holding
    // `folder` (false when it is mounted noexec or cannot be asked).
    static bool allowsPrograms(const std::filesystem::path& folder);
    // A new file opened for writing only, made exclusively (never through a
    // link in its last part), close-on-exec, with `mode` (the umask applies);
    // none held with the errno in `error` when it cannot be made.
    static FileDescriptor openExclusive(const std::filesystem::path& path, unsigned mode, int* error = nullptr);
    // Writes all of `size` bytes, going on after short writes and
    // interruptions; 0 or the errno.
    static int writeAll(const FileDescriptor& fd, const char* data, std::size_t size);
};

}  // namespace orlen
