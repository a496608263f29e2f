#include "Platform/AtomicFile.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <sstream>
#include <unistd.h>

namespace orlen {
namespace fs = std::filesystem;

namespace {

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::string randomSuffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    for (int i = 0; i < 10; ++i) s += digits[rng() % 36];
    return s;
}

void fsyncFolder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::optional<std::string> AtomicFile::write(const fs::path& path, std::string_view bytes, mode_t mode) {
    fs::path folder = path.parent_path();
    std::error_code ec;
    if (!folder.empty()) fs::create_directories(folder, ec);
    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = folder / ("." + path.filename().string() + ".tmp-" + randomSuffix());
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return errnoText("cannot create a temporary file");
    }
    if (fd < 0) return std::string("cannot create a temporary file");
    // The umask may have narrowed the mode; a private file must stay private,
    // and a public one gets the mode asked for.
    ::fchmod(fd, mode);
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            auto why = errnoText("cannot write");
            ::close(fd);
            ::unlink(temp.c_str());
            return why;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        auto why = errnoText("cannot flush");
        ::close(fd);
        ::unlink(temp.c_str());
        return why;
    }
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        auto why = errnoText("cannot replace the file");
        ::unlink(temp.c_str());
        return why;
    }
    fsyncFolder(folder);
    return std::nullopt;
}

std::optional<std::string> AtomicFile::read(const fs::path& path, bool* missing) {
    if (missing) *missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (missing) *missing = (errno == ENOENT);
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

std::optional<fs::path> AtomicFile::setAside(const fs::path& path) {
    fs::path folder = path.parent_path();
    std::string base = "refused-" + path.filename().string();
    fs::path target = folder / base;
    for (int n = 1; n < 1000; ++n) {
        // RENAME_NOREPLACE semantics through link + unlink keeps an earlier
        // refused copy intact.
        if (::link(path.c_str(), target.c_str()) == 0) {
            ::unlink(path.c_str());
            fsyncFolder(folder);
            return target;
        }
        if (errno != EEXIST) {
            // Some file systems have no hard links: fall back to a rename when
            // the name is free.
            std::error_code ec;
            if (!fs::exists(target, ec) && ::rename(path.c_str(), target.c_str()) == 0) return target;
            return std::nullopt;
        }
        target = folder / (base + "." + std::to_string(n));
    }
    return std::nullopt;
}

}  // namespace orlen
