#pragma once
// What the system knows of a file: its identity (device and inode), type,
// permission bits, owner, link count, size, modification time and, from an
// open descriptor, its birth time when the file system keeps one.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orlen {

struct FileStatus {
    enum class Type { regular, folder, link, other };

    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    Type type = Type::other;
    unsigned mode = 0;  // the permission bits with set-id and sticky (07777)
    unsigned owner = 0;
    unsigned group = 0;
    std::uint64_t links = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;  // last modification, whole seconds since the epoch
    double modifiedAt = 0;             // the same with its fraction
    // When the file was made (seconds since the epoch, with the fraction);
    // none when the file system keeps no birth time (some NFS and FUSE
    // mounts) and for the path-based reads.
    std::optional<double> bornAt;

    // The file `path` names, links followed; nullopt with the errno in `error`.
    static std::optional<FileStatus> of(const std::filesystem::path& path, int* error = nullptr);
    // The entry `path` names itself (a link is not followed).
    static std::optional<FileStatus> ofEntry(const std::filesystem::path& path, int* error = nullptr);
    // The file an open descriptor refers to (statx, so with its birth time).
    static std::optional<FileStatus> ofDescriptor(int fd, int* error = nullptr);
    // The entry `name` inside the folder open as `folder` (a link is not followed).
    static std::optional<FileStatus> ofEntryAt(int folder, const std::string& name, int* error = nullptr);

    // The same file: the same device and inode.
    bool sameFile(const FileStatus& other) const { return device == other.device && inode == other.inode; }
    bool isRegular() const { return type == Type::regular; }
    bool isFolder() const { return type == Type::folder; }
};

}  // namespace orlen
