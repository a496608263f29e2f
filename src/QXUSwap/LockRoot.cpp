#include "QXUSwap/LockRoot.hpp"

#include <cerrno>

#include "Platform/Accounts.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/Process.hpp"
#include "QXUSwap/SwapPaths.hpp"

namespace qx {

namespace {

constexpr unsigned kShared = 01777;
constexpr unsigned kLockMode = 0644;

std::string trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string withErrno(const std::string& text, int error) { return text + " (errno " + std::to_string(error) + ")"; }

// Makes the folder `path`, the entry `name` of `parent`, usable and answers
// it held open, or the reason.
std::optional<std::string> prepareFolder(const orlen::DirectoryHandle& parent, const std::string& path,
                                         std::optional<orlen::DirectoryHandle>& out) {
    const std::string name = SwapPaths::lastPart(path);
    int error = 0;
    auto entry = parent.statusOf(name, &error);
    if (!entry) {
        if (error != ENOENT) return withErrno(path + " cannot be read", error);
        int made = parent.makeFolder(name, kShared);
        entry = parent.statusOf(name, &error);
        if (!entry) return withErrno(path + " could not be created", made ? made : error);
    }
    if (!entry->isFolder()) return path + " is a link or a file, not a folder";
    auto folder = parent.openFolder(name, &error);
    if (!folder) {
        if (error == ELOOP || error == ENOTDIR) return path + " is a link or a file, not a folder";
        return withErrno(path + " cannot be read", error);
    }
    // From here on only the folder opened counts, whatever the name holds now.
    auto st = folder->status(&error);
    if (!st) return withErrno(path + " cannot be read", error);
    const unsigned me = orlen::Process::effectiveUserID();
    if (st->owner == me && st->mode != kShared) {
        folder->setMode(kShared);
        if (auto again = folder->status()) st = again;
    }
    const bool foreign = st->owner != me && st->owner != 0;
    if (foreign && !(st->mode & 01000)) return path + " is shared without the sticky bit";
    if (foreign)
        return path + " belongs to the account " + LockRoot::accountName(st->owner) +
               ", which can replace what is in it";
    if (!folder->canWriteAndSearch()) return path + " is not writable by this account";
    out = std::move(folder);
    return std::nullopt;
}

}  // namespace

LockRoot::Prepared LockRoot::prepareLockRoot(const std::string& sharedRootPath, const std::string& lockRootPath) {
    Prepared out;
    const std::string sharedRoot = trimmed(sharedRootPath), lockRoot = trimmed(lockRootPath);
    int error = 0;
    auto above = orlen::DirectoryHandle::open(SwapPaths::parentOf(sharedRoot), &error);
    if (!above) {
        out.refusal = withErrno(sharedRoot + " cannot be read", error);
        return out;
    }
    std::optional<orlen::DirectoryHandle> shared;
    if ((out.refusal = prepareFolder(*above, sharedRoot, shared))) return out;
    if (SwapPaths::parentOf(lockRoot) == sharedRoot) {
        out.refusal = prepareFolder(*shared, lockRoot, out.folder);
        return out;
    }
    // A lock root elsewhere is reached from its own parent.
    auto holder = orlen::DirectoryHandle::open(SwapPaths::parentOf(lockRoot), &error);
    if (!holder) {
        out.refusal = withErrno(lockRoot + " cannot be read", error);
        return out;
    }
    out.refusal = prepareFolder(*holder, lockRoot, out.folder);
    return out;
}

LockRoot::Prepared LockRoot::prepareLockRoot(const std::string& lockRoot) {
    std::string root = trimmed(lockRoot);
    return prepareLockRoot(SwapPaths::parentOf(root), root);
}

LockRoot::Opened LockRoot::openLockFile(const orlen::DirectoryHandle& folder, const std::string& name) {
    Opened out;
    int before = 0;
    const bool existed = folder.statusOf(name, &before).has_value() || before != ENOENT;
    auto file = orlen::FileLock::openIn(folder, name, {.create = true, .mode = kLockMode, .followLinks = false},
                                        &out.error);
    if (!file) return out;
    auto st = file->status();
    if (!st || !st->isRegular()) {
        out.notRegular = true;
        return out;
    }
    if (st->owner == orlen::Process::effectiveUserID() && (st->mode & 0777) != kLockMode) file->setMode(kLockMode);
    out.created = !existed;
    out.file = std::move(file);
    return out;
}

std::string LockRoot::accountName(unsigned uid) {
    if (auto name = orlen::Accounts::loginName(uid)) return *name + " (uid " + std::to_string(uid) + ")";
    return "uid " + std::to_string(uid);
}

}  // namespace qx
