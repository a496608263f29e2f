/*
 * Appends through a descriptor that is checked after opening, so the checks and the write concern
 * the same file. Two cases go to AtomicFile::write instead: the file is missing, or it was just
 * renamed away for passing its cap.
 */
#include "Channels/LineFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/AtomicFile.hpp"

namespace orlen {
namespace fs = std::filesystem;

bool LineFile::append(const fs::path& path, std::string_view line, std::uintmax_t cap) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) return false;
        return !AtomicFile::write(path, line, 0600);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return false;
    }
    // A cap of 0 means no limit. With a cap of 100 and a file of 90 bytes, a 10-byte line still
    // fits, while an 11-byte line moves the file away.
    if (cap && static_cast<std::uintmax_t>(st.st_size) + line.size() > cap) {
        ::close(fd);
        fs::path old = path;
        old += ".old";
        fs::rename(path, old, ec);
        if (ec) return false;
        return !AtomicFile::write(path, line, 0600);
    }
    const char* p = line.data();
    std::size_t left = line.size();
    while (left) {
        ssize_t n = ::write(fd, p, left);
        // An interrupted write is tried again, and a partial one goes on from the first unwritten
        // byte.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
    return left == 0;
}

}  // namespace orlen
