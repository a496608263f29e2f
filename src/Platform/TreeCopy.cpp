/*
 * Copies a folder tree through open folder descriptors, so each entry is reached from its parent
 * and not by a full path. Folders and entries call each other recursively: files are cloned or
 * copied, links are recreated if their text stays within the tree, and other kinds are refused.
 * Functions that return int give 0 or an errno value, and the first error ends the whole copy,
 * leaving what was made so far. Modes and times are set after the contents, since writing would
 * change the times again.
 */
#include "Platform/TreeCopy.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "Platform/FileDescriptor.hpp"

namespace orlen {

namespace {

// Each level keeps two folders open while its entries are copied, so this bounds the descriptors
// in use as well as the recursion.
constexpr int kMaxDepth = 256;

// Callers take 0 for success, so a failure that left errno at 0 is reported as EIO.
int lastError() { return errno ? errno : EIO; }

// The names in the folder open as `fd` (its own descriptor is left as it was).
int listNames(int fd, std::vector<std::string>& out) {
    // Opening "." gives a descriptor with a read position of its own; one made by dup would share
    // the position of `fd`. On success fdopendir takes it over and closedir closes it.
    const int dup = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dup < 0) return lastError();
    DIR* dir = ::fdopendir(dup);
    if (!dir) {
        const int error = lastError();
        ::close(dup);
        return error;
    }
    // readdir returns null both at the end and on an error, and errno alone tells them apart. It
    // is cleared again each round because the work in between may set it.
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") out.push_back(name);
        errno = 0;
    }
    const int error = errno;
    ::closedir(dir);
    return error;
}

// Whether the relative link text `target`, in a folder `depth` levels below
// the top of the tree, stays inside the tree.
bool staysInside(const std::string& target, int depth) {
    if (target.empty() || target.front() == '/') return false;
    // Counts levels from the link's folder. At depth 1, "../a" goes to 0 and back to 1 and is
    // accepted, while "../../a" reaches -1 and is refused. Empty parts and "." change nothing.
    int level = depth;
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find('/', start);
        if (end == std::string::npos) end = target.size();
        const std::string part = target.substr(start, end - start);
        if (part == "..") {
            if (--level < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++level;
        }
        start = end + 1;
    }
    return true;
}

int keepTimes(int parent, const std::string& name, const struct stat& st, int flags) {
    const timespec times[2] = {st.st_atim, st.st_mtim};
    return ::utimensat(parent, name.c_str(), times, flags) == 0 ? 0 : lastError();
}

int copyBytes(int from, int to, off_t size) {
    // A clone shares the file's blocks and finishes at once where the file system supports it; any
    // failure just leads on to copying.
    if (::ioctl(to, FICLONE, from) == 0) return 0;
    off_t done = 0;
    bool plain = false;
    while (done < size && !plain) {
        // Null offsets make the call use and advance both files' own positions, so each round goes
        // on where the last one ended.
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, static_cast<size_t>(size - done), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // These errors mean this way of copying does not work for the two files, so the plain
            // loop takes over; others are real failures.
            if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return lastError();
            plain = true;
        } else if (n == 0) {
            // The source ended before the size seen at the start; the shorter copy counts as
            // complete.
            break;
        } else {
            done += n;
        }
    }
    if (!plain) return 0;
    // A file system without either: a read and write loop from where it stopped.
    if (::lseek(from, done, SEEK_SET) < 0 || ::lseek(to, done, SEEK_SET) < 0) return lastError();
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return lastError();
        if (n == 0) return 0;
        // A write may take fewer bytes than asked, so the rest is offered again until the buffer
        // is used up.
        for (ssize_t off = 0; off < n;) {
            const ssize_t w = ::write(to, buffer.data() + off, static_cast<size_t>(n - off));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return lastError();
            off += w;
        }
    }
}

int copyFile(int fromParent, int toParent, const std::string& name, const struct stat& st) {
    // The name may have changed hands since it was examined: a link is not followed, and
    // O_NONBLOCK keeps the open from hanging on a FIFO.
    FileDescriptor from(::openat(fromParent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!from) return lastError();
    struct stat opened {};
    if (::fstat(from.get(), &opened) != 0) return lastError();
    // The same inode on the same device shows that this is the file copyEntry examined, whose mode
    // it judged.
    if (!S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev) return EPERM;
    // O_EXCL makes an existing name an error, so nothing is overwritten. The file is private to
    // its owner until the contents are complete.
    FileDescriptor to(
        ::openat(toParent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!to) return lastError();
    if (const int error = copyBytes(from.get(), to.get(), opened.st_size)) return error;
    if (::fchmod(to.get(), opened.st_mode & 0777) != 0) return lastError();
    const timespec times[2] = {opened.st_atim, opened.st_mtim};
    if (::futimens(to.get(), times) != 0) return lastError();
    return 0;
}

int copyFolder(int from, int to, int depth);

int copyEntry(int fromParent, int toParent, const std::string& name, int depth) {
    struct stat st {};
    if (::fstatat(fromParent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
    if (S_ISREG(st.st_mode)) {
        if (st.st_mode & (S_ISUID | S_ISGID)) return EPERM;
        return copyFile(fromParent, toParent, name, st);
    }
    if (S_ISLNK(st.st_mode)) {
        // The two spare bytes reveal a link that grew meanwhile: for a size of 10 the buffer holds
        // 12, and a read that fills it may have been cut short, so it is refused.
        std::vector<char> text(static_cast<std::size_t>(st.st_size) + 2);
        const ssize_t n = ::readlinkat(fromParent, name.c_str(), text.data(), text.size());
        if (n < 0) return lastError();
        if (static_cast<std::size_t>(n) >= text.size()) return ENAMETOOLONG;
        const std::string target(text.data(), static_cast<std::size_t>(n));
        if (!staysInside(target, depth)) return EPERM;
        if (::symlinkat(target.c_str(), toParent, name.c_str()) != 0) return lastError();
        return keepTimes(toParent, name, st, AT_SYMLINK_NOFOLLOW);
    }
    if (!S_ISDIR(st.st_mode)) return EPERM;  // FIFOs, devices, sockets
    if (st.st_mode & (S_ISUID | S_ISGID)) return EPERM;
    if (depth + 1 > kMaxDepth) return ELOOP;
    // The owner needs write access while the folder is filled, even if the source is read-only;
    // the source's permissions follow after the contents.
    if (::mkdirat(toParent, name.c_str(), 0700) != 0) return lastError();
    FileDescriptor sub(::openat(fromParent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sub) return lastError();
    FileDescriptor made(::openat(toParent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!made) return lastError();
    if (const int error = copyFolder(sub.get(), made.get(), depth + 1)) return error;
    if (::fchmod(made.get(), st.st_mode & 0777) != 0) return lastError();
    const timespec times[2] = {st.st_atim, st.st_mtim};
    return ::futimens(made.get(), times) == 0 ? 0 : lastError();
}

int copyFolder(int from, int to, int depth) {
    std::vector<std::string> names;
    if (const int error = listNames(from, names)) return error;
    // The names were gathered beforehand, so no listing stays open during the recursion.
    for (const auto& name : names)
        if (const int error = copyEntry(from, to, name, depth)) return error;
    return 0;
}

}  // namespace

int TreeCopy::copyInto(const std::string& source, const DirectoryHandle& into, const std::string& name) {
    errno = 0;
    FileDescriptor from(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!from) return lastError();
    struct stat top {};
    if (::fstat(from.get(), &top) != 0) return lastError();
    // Fails when the name is already taken, so a copy is not merged into an existing folder.
    if (::mkdirat(into.descriptor(), name.c_str(), 0700) != 0) return lastError();
    FileDescriptor made(::openat(into.descriptor(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!made) return lastError();
    // Entries directly in the source count as depth 0, where a link text starting with ".." is
    // already refused.
    if (const int error = copyFolder(from.get(), made.get(), 0)) return error;
    if (::fchmod(made.get(), top.st_mode & 0777) != 0) return lastError();
    const timespec times[2] = {top.st_atim, top.st_mtim};
    return ::futimens(made.get(), times) == 0 ? 0 : lastError();
}

bool TreeCopy::isProgram(const DirectoryHandle& folder, const std::string& name) {
    auto fd = folder.openForReading(name);
    if (!fd) return false;
    struct stat st {};
    // Any one of the three execute bits is enough; whether this user may run the file is not
    // asked.
    if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & 0111)) return false;
    char head[4] = {};
    // Asks for the four bytes that open an ELF file, so a script is not counted even if
    // executable. A file shorter than that gives a short read and false.
    return ::pread(fd->get(), head, sizeof head, 0) == 4 && head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' &&
           head[3] == 'F';
}

}  // namespace orlen
