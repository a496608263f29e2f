/*
 * Queries a file by path, by entry name in an open folder or by descriptor, and turns each answer
 * into a FileStatus through `from`. The descriptor query prefers statx, because struct stat has no
 * birth time, and repacks the result as a struct stat so that the conversion stays in one place.
 */
#include "Platform/FileStatus.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace orlen {

namespace {

// `errno` is read here on failure, so callers must put nothing that could change it between their
// system call and this one.
std::optional<FileStatus> from(int result, const struct stat& st, int* error) {
    if (result != 0) {
        if (error) *error = errno;
        return std::nullopt;
    }
    if (error) *error = 0;
    FileStatus out;
    out.device = static_cast<std::uint64_t>(st.st_dev);
    out.inode = static_cast<std::uint64_t>(st.st_ino);
    out.type = S_ISREG(st.st_mode)   ? FileStatus::Type::regular
               : S_ISDIR(st.st_mode) ? FileStatus::Type::folder
               : S_ISLNK(st.st_mode) ? FileStatus::Type::link
                                     : FileStatus::Type::other;
    // The mask drops the type bits already sorted above: an st_mode of 0100644 becomes a regular
    // file with mode 0644.
    out.mode = static_cast<unsigned>(st.st_mode & 07777);
    out.owner = static_cast<unsigned>(st.st_uid);
    out.group = static_cast<unsigned>(st.st_gid);
    out.links = static_cast<std::uint64_t>(st.st_nlink);
    out.size = static_cast<std::uint64_t>(st.st_size);
    out.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    // 10 s and 500000000 ns give 10.5. For present-day times a double resolves about a quarter of
    // a microsecond, so times a few nanoseconds apart can come out equal.
    out.modifiedAt = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
    return out;
}

}  // namespace

std::optional<FileStatus> FileStatus::of(const std::filesystem::path& path, int* error) {
    struct stat st {};
    int result = ::stat(path.c_str(), &st);
    return from(result, st, error);
}

std::optional<FileStatus> FileStatus::ofEntry(const std::filesystem::path& path, int* error) {
    struct stat st {};
    int result = ::lstat(path.c_str(), &st);
    return from(result, st, error);
}

std::optional<FileStatus> FileStatus::ofDescriptor(int fd, int* error) {
    struct statx sx {};
    // The empty name with AT_EMPTY_PATH makes statx describe `fd` itself.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        // A kernel without statx: the same facts but the birth time.
        if (errno != ENOSYS) {
            if (error) *error = errno;
            return std::nullopt;
        }
        struct stat st {};
        int result = ::fstat(fd, &st);
        return from(result, st, error);
    }
    struct stat st {};
    // statx reports the device in two halves; joining them keeps `sameFile` valid against results
    // of the path-based queries.
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = sx.stx_ino;
    st.st_mode = sx.stx_mode;
    st.st_uid = sx.stx_uid;
    st.st_gid = sx.stx_gid;
    st.st_nlink = sx.stx_nlink;
    st.st_size = static_cast<off_t>(sx.stx_size);
    st.st_mtim.tv_sec = sx.stx_mtime.tv_sec;
    st.st_mtim.tv_nsec = sx.stx_mtime.tv_nsec;
    std::optional<FileStatus> out = from(0, st, error);
    // The mask says whether the file system supplied a birth time; without this test, a missing
    // one would pass for a real date.
    if (out && (sx.stx_mask & STATX_BTIME))
        out->bornAt = static_cast<double>(sx.stx_btime.tv_sec) + static_cast<double>(sx.stx_btime.tv_nsec) / 1e9;
    return out;
}

}  // namespace orlen

namespace orlen {

std::optional<FileStatus> FileStatus::ofEntryAt(int folder, const std::string& name, int* error) {
    struct stat st {};
    // `folder` matters only for a relative name; an absolute one is looked up from the root.
    int result = ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    return from(result, st, error);
}

}  // namespace orlen
