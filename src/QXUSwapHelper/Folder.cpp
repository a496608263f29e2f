#include "QXUSwapHelper/Folder.hpp"

#include <cerrno>

#include "Platform/FileStatus.hpp"

namespace qx {

std::unique_ptr<Folder> Folder::open(const std::string& path, const std::optional<std::string>& raw) {
    auto handle = orlen::DirectoryHandle::open(path);
    if (!handle) return nullptr;
    auto st = handle->status();
    if (!st) return nullptr;
    std::unique_ptr<Folder> folder(new Folder(std::move(*handle), path, raw.value_or(path),
                                              FileID{static_cast<std::int64_t>(st->device), st->inode},
                                              static_cast<std::uint16_t>(st->mode & 07777), st->group));
    if (!folder->stillHere()) return nullptr;
    return folder;
}

bool Folder::stillHere() const {
    auto now = fileID(path_, false);
    return now && *now == id_;
}

std::optional<FileID> Folder::idOf(const std::string& name) const {
    auto st = handle_.statusOf(name);
    if (!st) return std::nullopt;
    return FileID{static_cast<std::int64_t>(st->device), st->inode};
}

Kind Folder::kindOf(const std::string& name) const {
    int error = 0;
    auto st = handle_.statusOf(name, &error);
    if (!st) return error == ENOENT ? Kind::missing : Kind::other;
    return st->isFolder() ? Kind::realFolder : Kind::other;
}

std::pair<int, int> Folder::move(const std::string& from, const std::string& to, Move how) const {
    int error = handle_.rename(from, to,
                               how == Move::exchange ? orlen::DirectoryHandle::Rename::exchange
                                                     : orlen::DirectoryHandle::Rename::noReplace);
    if (error == 0) return {0, 0};
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) error = ENOTSUP;
    return {-1, error};
}

}  // namespace qx
