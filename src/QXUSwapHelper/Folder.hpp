#pragma once
// A folder held open for the life of the object: every entry beside an
// install folder is read, and every move is made, by name relative to this
// descriptor, so a folder or link put in place of the path after it was
// checked cannot redirect a move.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Platform/DirectoryHandle.hpp"
#include "QXUSwapHelper/FileID.hpp"

namespace qx {

class Folder {
public:
    enum class Move {
        exchange,   // trade the two entries in one step
        noReplace,  // fail with EEXIST when the second name exists
    };

    // Opens `path` (read-only, a folder only, never through a final link,
    // closed on exec); nullopt when it cannot be opened or when the path no
    // longer names the folder opened. `raw` is the path as the caller wrote it.
    static std::unique_ptr<Folder> open(const std::string& path, const std::optional<std::string>& raw = std::nullopt);

    const std::string& path() const { return path_; }
    int fd() const { return handle_.descriptor(); }
    const FileID& id() const { return id_; }
    const std::string& rawPath() const { return rawPath_; }
    std::uint16_t mode() const { return mode_; }  // permission bits (07777)
    std::uint32_t gid() const { return gid_; }

    // Whether `path` still names this very folder (not a replacement, not a link).
    bool stillHere() const;
    // path + "/" + name.
    std::string at(const std::string& name) const { return path_ + "/" + name; }
    // The entry `name` inside, a final link not followed.
    std::optional<FileID> idOf(const std::string& name) const;
    Kind kindOf(const std::string& name) const;
    // Renames `from` to `to` inside this folder in one call: (0, 0), or (-1,
    // errno). A volume that has no atomic exchange or no exclusive rename
    // (EINVAL, ENOSYS or EOPNOTSUPP from the system) answers ENOTSUP.
    std::pair<int, int> move(const std::string& from, const std::string& to, Move how) const;

    const orlen::DirectoryHandle& handle() const { return handle_; }

private:
    Folder(orlen::DirectoryHandle handle, std::string path, std::string rawPath, FileID id, std::uint16_t mode,
           std::uint32_t gid)
        : handle_(std::move(handle)), path_(std::move(path)), id_(id), rawPath_(std::move(rawPath)), mode_(mode),
          gid_(gid) {}
    orlen::DirectoryHandle handle_;
    std::string path_;
    FileID id_;
    std::string rawPath_;
    std::uint16_t mode_ = 0;
    std::uint32_t gid_ = 0;
};

}  // namespace qx
