#pragma once
// A folder held open by descriptor: everything inside it is named relative to
// that descriptor, so a folder or link put in place of the path after the
// open cannot redirect what is read, moved or removed. A link in the last
// part of any name is never followed. Move-only; closed when its owner goes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/FileDescriptor.hpp"
#include "Platform/FileStatus.hpp"

namespace orlen {

class DirectoryHandle {
public:
    enum class Rename {
        plain,      // replaces whatever `to` names (a folder only when empty)
        exchange,   // trades the two entries in one step; both must exist
        noReplace,  // fails with EEXIST when `to` exists
    };

    // Opens `path` read-only, as a folder only, never through a link in its
    // last part, close-on-exec; nullopt with the errno in `error`.
    static std::optional<DirectoryHandle> open(const std::filesystem::path& path, int* error = nullptr);
    // Opens the folder `name` inside this one the same way.
    std::optional<DirectoryHandle> openFolder(const std::string& name, int* error = nullptr) const;

    int descriptor() const { return fd_.get(); }
    // The folder itself, through the descriptor.
    std::optional<FileStatus> status(int* error = nullptr) const;
    // The entry `name` inside (a link is not followed).
    std::optional<FileStatus> statusOf(const std::string& name, int* error = nullptr) const;
    // The names inside, without "." and ".."; nullopt with the errno when the
    // folder cannot be listed.
    std::optional<std::vector<std::string>> names(int* error = nullptr) const;
    // The text of the link `name`; nullopt when it is no link or cannot be read.
    std::optional<std::string> linkTarget(const std::string& name) const;
    // Reads the regular file `name` (never through a link, never waiting on a
    // FIFO or device) in chunks of up to `chunk` bytes, handing each to
    // `take`; its status as opened is written to `opened`. False with the
    // errno in `error` when it cannot be opened or read (EINVAL: not a
    // regular file).
    bool readFile(const std::string& name, const std::function<void(const char*, std::size_t)>& take,
                  FileStatus* opened = nullptr, int* error = nullptr, std::size_t chunk = 1 << 20) const;
    // Creates the regular file `name` for writing only (reading too with
    // `readable`), failing with EEXIST when the name exists (a link there
    // included), close-on-exec, with `mode` (the umask applies); nullopt with
    // the errno in `error`.
    std::optional<FileDescriptor> createFile(const std::string& name, unsigned mode, int* error = nullptr,
                                             bool readable = false) const;
    // Makes the link `name` inside, holding `target` as written; 0 or the errno.
    int makeLink(const std::string& name, const std::string& target) const;
    // Opens the entry `name` read-only, never through a link (ELOOP), never
    // waiting on a FIFO or device, close-on-exec; nullopt with the errno.
    std::optional<FileDescriptor> openForReading(const std::string& name, int* error = nullptr) const;
    // Removes the entry `name` (not a folder): 0 or the errno.
    int remove(const std::string& name) const;
    // Writes the folder's entries to stable storage (fsync): 0 or the errno.
    int sync() const;
    // Makes the folder `name` inside with `mode` (the umask applies); 0 or the errno.
    int makeFolder(const std::string& name, unsigned mode) const;
    // Sets this folder's own permission bits (07777) through the descriptor; 0 or the errno.
    int setMode(unsigned mode) const;
    // Whether this account (its real ids) may create entries here.
    bool canWriteAndSearch() const;
    // Renames `from` to `to`, both inside this folder, in one system call;
    // 0 or the errno.
    int rename(const std::string& from, const std::string& to, Rename how) const;
    // Removes the entry `name` and, for a folder, everything below it, never
    // following a link and never leaving the folders it opened (at most 256
    // levels deep). 0 once the name is gone (also when it was missing),
    // else the errno of the first entry that could not be removed.
    int removeTree(const std::string& name) const;
    // Removes the folder `name` and everything below it only when the folder
    // opened is `claimed` (its device and inode): the check and the emptying
    // go through one descriptor, so a folder put in its place meanwhile is
    // left alone. ESTALE when it is not the claimed folder.
    int removeFolder(const std::string& name, const FileStatus& claimed) const;

private:
    explicit DirectoryHandle(FileDescriptor fd) : fd_(std::move(fd)) {}
    FileDescriptor fd_;
};

}  // namespace orlen
