#include "Platform/AppendFile.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/FileDescriptor.hpp"

namespace orlen {
namespace fs = std::filesystem;

namespace {

// The file at `path`, opened for appending, with its size; nothing when it
// cannot be opened or is refused. Non-blocking, so that a FIFO put in the
// file's place cannot hold the open up; it is refused like any file that is
// not regular.
FileDescriptor openForAppend(const fs::path& path, mode_t mode, std::uintmax_t& size, bool create = true) {
    FileDescriptor fd(
        ::open(path.c_str(), O_WRONLY | O_APPEND | (create ? O_CREAT : 0) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode));
    if (!fd) return {};
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) return {};
    size = static_cast<std::uintmax_t>(st.st_size);
    return fd;
}

}  // namespace

bool AppendFile::append(const fs::path& path, std::string_view text, Options options) {
    std::error_code ec;
    if (options.create && path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    std::uintmax_t size = 0;
    FileDescriptor file = openForAppend(path, options.mode, size, options.create);
    if (!file) return false;
    if (options.cap && size + text.size() > options.cap) {
        fs::path old = path;
        old += options.rolledSuffix;
        if (::rename(path.c_str(), old.c_str()) != 0) return false;
        file = openForAppend(path, options.mode, size);
        if (!file) return false;
    }
    const char* p = text.data();
    std::size_t left = text.size();
    while (left) {
        ssize_t n = ::write(file.get(), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return left == 0;
}

}  // namespace orlen
