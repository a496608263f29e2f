/*
 * Performs file operations relative to one open folder descriptor, mostly reporting failure as an
 * errno value. Recursive removal rests on emptyFolder, which lists a folder, unlinks what it can,
 * and enters each subfolder through a new descriptor before removing it by name. removeTree and
 * removeFolder both start it at depth 1, but removeFolder first compares the opened folder with
 * the claimed one.
 */
#include "Platform/DirectoryHandle.hpp"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlen {

namespace {

// With O_DIRECTORY and O_NOFOLLOW together, opening a file or a link fails with ENOTDIR or ELOOP;
// the removal code relies on those two to recognise an entry that is no folder.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Each level of emptyFolder keeps a descriptor and a stack frame, so this bounds both.
constexpr int kMaxDepth = 256;

// The names in the folder open as `fd` (without "." and ".."), listed
// through a fresh description so the listing starts at the top; nullopt with
// the errno in `error`.
std::optional<std::vector<std::string>> listNames(int fd, int* error) {
    auto fail = [&](int e) -> std::optional<std::vector<std::string>> {
        if (error) *error = e;
        return std::nullopt;
    };
    int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return fail(errno);
    // On success the stream owns `copy` and closedir closes it; on failure it is still ours to
    // close.
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        int e = errno;
        ::close(copy);
        return fail(e);
    }
    std::vector<std::string> out;
    // readdir returns null both at the end and on an error, and only errno tells them apart.
    errno = 0;
    while (dirent* d = ::readdir(dir)) {
        std::string name = d->d_name;
        if (name != "." && name != "..") out.push_back(std::move(name));
    }
    // Saved first, since closedir may change errno.
    int e = errno;
    ::closedir(dir);
    if (e) return fail(e);
    if (error) *error = 0;
    return out;
}

// Removes everything inside the folder open as `fd`; 0 or the first errno.
int emptyFolder(int fd, int depth) {
    // The top folder has depth 1, so folders at depths 1 to 256 are emptied and one at 257 gives
    // ELOOP.
    if (depth > kMaxDepth) return ELOOP;
    int listError = 0;
    auto entries = listNames(fd, &listError);
    if (!entries) return listError;
    // The first error is kept while the loop goes on, so one stubborn entry does not stop the
    // others from being removed.
    int first = 0;
    for (auto& name : *entries) {
        // Unlinking without asking for the type removes files and links themselves, and leaves no
        // gap between a check and the removal.
        if (::unlinkat(fd, name.c_str(), 0) == 0 || errno == ENOENT) continue;
        int e = errno;
        // Linux answers EISDIR for a folder and POSIX allows EPERM. EPERM can also mean a file
        // that may not be deleted, which the open below sorts out.
        if (e != EISDIR && e != EPERM) {
            if (!first) first = e;
            continue;
        }
        // A folder: empty it through its own descriptor, then remove it.
        FileDescriptor sub(::openat(fd, name.c_str(), kFolderFlags));
        if (!sub) {
            // When the entry turns out to be no folder, the unlink's errno is the real reason: an
            // immutable file gives EPERM, then ENOTDIR here, and EPERM is reported.
            if (!first) first = errno == ENOTDIR || errno == ELOOP ? e : errno;
            continue;
        }
        // Recorded before the folder's own removal, whose ENOTEMPTY would otherwise hide the
        // cause.
        int inner = emptyFolder(sub.get(), depth + 1);
        if (inner && !first) first = inner;
        if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT && !first) first = errno;
    }
    return first;
}

}  // namespace

std::optional<DirectoryHandle> DirectoryHandle::open(const std::filesystem::path& path, int* error) {
    FileDescriptor fd(::open(path.c_str(), kFolderFlags));
    if (!fd) {
        if (error) *error = errno;
        return std::nullopt;
    }
    if (error) *error = 0;
    return DirectoryHandle(std::move(fd));
}

std::optional<DirectoryHandle> DirectoryHandle::openFolder(const std::string& name, int* error) const {
    FileDescriptor fd(::openat(fd_.get(), name.c_str(), kFolderFlags));
    if (!fd) {
        if (error) *error = errno;
        return std::nullopt;
    }
    if (error) *error = 0;
    return DirectoryHandle(std::move(fd));
}

std::optional<FileStatus> DirectoryHandle::status(int* error) const { return FileStatus::ofDescriptor(fd_.get(), error); }

std::optional<FileStatus> DirectoryHandle::statusOf(const std::string& name, int* error) const {
    return FileStatus::ofEntryAt(fd_.get(), name, error);
}

std::optional<std::vector<std::string>> DirectoryHandle::names(int* error) const {
    return listNames(fd_.get(), error);
}

std::optional<std::string> DirectoryHandle::linkTarget(const std::string& name) const {
    std::string buf(256, '\0');
    for (;;) {
        ssize_t n = ::readlinkat(fd_.get(), name.c_str(), buf.data(), buf.size());
        if (n < 0) return std::nullopt;
        // readlinkat cuts a long target silently, so a full buffer may be incomplete. A 256-byte
        // target fills the first buffer and is read again with 1024; a target that fills 65536
        // bytes gives nullopt.
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        if (buf.size() >= 65536) return std::nullopt;
        buf.resize(buf.size() * 4);
    }
}

bool DirectoryHandle::readFile(const std::string& name, const std::function<void(const char*, std::size_t)>& take,
                               FileStatus* opened, int* error, std::size_t chunk) const {
    auto fail = [&](int e) {
        if (error) *error = e;
        return false;
    };
    FileDescriptor fd(::openat(fd_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) return fail(errno);
    int statError = 0;
    // The type is checked on the open descriptor, so the file checked is the file read.
    auto st = FileStatus::ofDescriptor(fd.get(), &statError);
    if (!st) return fail(statError);
    if (!st->isRegular()) return fail(EINVAL);
    if (opened) *opened = *st;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    // A zero-length buffer would make read return 0, which looks like the end of the file.
    std::vector<char> buf(chunk ? chunk : 1);
    for (;;) {
        ssize_t n = ::read(fd.get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            // `take` may already have received earlier chunks by now, so a false result does not
            // mean that nothing was delivered.
            return fail(errno);
        }
        if (n == 0) break;
        take(buf.data(), static_cast<std::size_t>(n));
    }
    if (error) *error = 0;
    return true;
}

int DirectoryHandle::makeFolder(const std::string& name, unsigned mode) const {
    return ::mkdirat(fd_.get(), name.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int DirectoryHandle::setMode(unsigned mode) const {
    return ::fchmod(fd_.get(), static_cast<mode_t>(mode & 07777)) == 0 ? 0 : errno;
}

bool DirectoryHandle::canWriteAndSearch() const { return ::faccessat(fd_.get(), ".", W_OK | X_OK, 0) == 0; }

std::optional<FileDescriptor> DirectoryHandle::createFile(const std::string& name, unsigned mode, int* error,
                                                          bool readable) const {
    FileDescriptor fd(::openat(fd_.get(), name.c_str(),
                               (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               static_cast<mode_t>(mode & 07777)));
    if (!fd) {
        if (error) *error = errno;
        return std::nullopt;
    }
    if (error) *error = 0;
    return fd;
}

int DirectoryHandle::makeLink(const std::string& name, const std::string& target) const {
    return ::symlinkat(target.c_str(), fd_.get(), name.c_str()) == 0 ? 0 : errno;
}

std::optional<FileDescriptor> DirectoryHandle::openForReading(const std::string& name, int* error) const {
    FileDescriptor fd(::openat(fd_.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        if (error) *error = errno;
        return std::nullopt;
    }
    if (error) *error = 0;
    return fd;
}

int DirectoryHandle::remove(const std::string& name) const {
    return ::unlinkat(fd_.get(), name.c_str(), 0) == 0 ? 0 : errno;
}

int DirectoryHandle::sync() const { return ::fsync(fd_.get()) == 0 ? 0 : errno; }

int DirectoryHandle::rename(const std::string& from, const std::string& to, Rename how) const {
    // A file system that does not support the requested flag makes the call fail; there is no
    // fallback to a plain rename.
    unsigned flags = how == Rename::exchange ? RENAME_EXCHANGE : how == Rename::noReplace ? RENAME_NOREPLACE : 0u;
    return ::renameat2(fd_.get(), from.c_str(), fd_.get(), to.c_str(), flags) == 0 ? 0 : errno;
}

int DirectoryHandle::removeTree(const std::string& name) const {
    // Only a single name is accepted: "a/b" or ".." could reach outside this folder, so they give
    // EINVAL before anything is touched.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return EINVAL;
    if (::unlinkat(fd_.get(), name.c_str(), 0) == 0 || errno == ENOENT) return 0;
    int e = errno;
    if (e != EISDIR && e != EPERM) return e;
    FileDescriptor sub(::openat(fd_.get(), name.c_str(), kFolderFlags));
    // As in emptyFolder, an entry that is no folder reports why its unlink failed.
    if (!sub) return errno == ENOTDIR || errno == ELOOP ? e : errno;
    int inner = emptyFolder(sub.get(), 1);
    // Success depends on the name being gone. An error from inside is returned only when this
    // removal fails, and then in preference to its ENOTEMPTY.
    if (::unlinkat(fd_.get(), name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return 0;
    return inner ? inner : errno;
}

int DirectoryHandle::removeFolder(const std::string& name, const FileStatus& claimed) const {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return EINVAL;
    FileDescriptor sub(::openat(fd_.get(), name.c_str(), kFolderFlags));
    // Unlike in removeTree, a missing folder is an error here (ENOENT).
    if (!sub) return errno;
    auto st = FileStatus::ofDescriptor(sub.get());
    // A status that cannot be read counts as a mismatch, and nothing has been removed at this
    // point.
    if (!st || !st->sameFile(claimed)) return ESTALE;
    int inner = emptyFolder(sub.get(), 1);
    // Only an empty folder goes with the name: were another one put there
    // since, its content stays.
    if (::unlinkat(fd_.get(), name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return 0;
    return inner ? inner : errno;
}

}  // namespace orlen
