/*
 * Wraps single system calls for renaming, creating, reading and writing files, mostly reporting
 * failure as an errno or an empty result. Descriptors are held in FileDescriptor, so early returns
 * close them. The two private-folder makers share one routine, and the temporary one only chooses
 * the parent.
 */
#include "Platform/FileSystem.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "Platform/FileDescriptor.hpp"

namespace orlen {

int FileSystem::renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The kernel checks and renames in one step, so no other process can take the name in between.
    // A file system without support for the flag makes this fail rather than replace.
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

// Both paths must lie on the same mounted file system; otherwise rename fails with EXDEV and
// nothing is copied.
int FileSystem::renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int FileSystem::createExclusive(const std::filesystem::path& path, unsigned mode) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    return fd ? 0 : errno;
}

int FileSystem::makeFifo(const std::filesystem::path& path, unsigned mode) {
    if (::mkfifo(path.c_str(), mode) != 0) return errno;
    // mkfifo applies the umask, so 0666 under a umask of 022 would come out as 0644; chmod
    // restores the requested bits.
    if (::chmod(path.c_str(), mode) != 0) return errno;
    return 0;
}

unsigned FileSystem::setUmask(unsigned mask) { return ::umask(static_cast<mode_t>(mask & 0777)); }

std::optional<std::string> FileSystem::readRegular(const std::filesystem::path& path, std::size_t limit) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat st {};
    // The checks use the open descriptor, so they describe the very file that is read below even
    // if the path is renamed meanwhile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || std::size_t(st.st_size) > limit) return std::nullopt;
    std::string out;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, std::size_t(n));
        // A file can grow after fstat, or report size 0 and still yield bytes as /proc files do,
        // so the limit is checked again. Exceeding it gives nullopt, not a shortened text.
        if (out.size() > limit) return std::nullopt;
    }
    return out;
}

bool FileSystem::isReadableFile(const std::filesystem::path& path) {
    struct stat st {};
    // access judges by the real user and group ids, not the effective ones.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

bool FileSystem::canWriteInto(const std::filesystem::path& folder) {
    // Changing entries needs write permission on the folder and search permission to reach them.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::optional<std::filesystem::path> FileSystem::makeTemporaryFolder(const std::string& prefix, int* error) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    // The standard lookup fails when the folder named by the environment does not exist, for
    // example.
    if (ec) base = "/tmp";
    return makePrivateFolderIn(base, prefix, error);
}

FileDescriptor FileSystem::openExclusive(const std::filesystem::path& path, unsigned mode, int* error) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (error) *error = fd ? 0 : errno;
    return fd;
}

int FileSystem::writeAll(const FileDescriptor& fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd.get(), data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // After a short write of 4 bytes out of 10, the next round starts at byte 4 with 6 left.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

std::optional<std::filesystem::path> FileSystem::makePrivateFolderIn(const std::filesystem::path& parent,
                                                                     const std::string& prefix, int* error) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so the string must be writable and afterwards holds
    // the folder's real name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        if (error) *error = errno;
        return std::nullopt;
    }
    if (error) *error = 0;
    return std::filesystem::path(pattern);
}

bool FileSystem::allowsPrograms(const std::filesystem::path& folder) {
    struct statvfs info{};
    if (::statvfs(folder.c_str(), &info) != 0) return false;
    return (info.f_flag & ST_NOEXEC) == 0;
}

}  // namespace orlen
