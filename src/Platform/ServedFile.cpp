/*
 * Opens a regular file, or fills an in-memory one, and sends it to sockets with sendfile. Both
 * ways record an identity, which for an opened file is later compared with what a path names now.
 * Sends and reads carry their own offset and leave the descriptor's position alone, so one object
 * can serve several transfers. A thread blocks SIGPIPE before its first send.
 */
#include "Platform/ServedFile.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlen {

namespace {

ServedFile::Identity identityOf(const struct stat& st) {
    return ServedFile::Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                                static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                                static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

}  // namespace

std::optional<ServedFile> ServedFile::open(const std::filesystem::path& path) {
    // O_NONBLOCK keeps the open of a FIFO that has no writer from waiting; the type check below
    // then refuses it.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat st {};
    // Asks the descriptor, not the path, so the answer is about the file opened even if the path
    // names another by now.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // Reads of a regular file never wait; sendfile wants a blocking source.
    // Of the flags F_SETFL changes only O_NONBLOCK was given above.
    ::fcntl(fd.get(), F_SETFL, 0);
    char link[PATH_MAX + 1];
    std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    ssize_t n = ::readlink(self.c_str(), link, PATH_MAX);
    if (n <= 0) return std::nullopt;
    // readlink writes no ending NUL, so the length must come from its result.
    return ServedFile(std::move(fd), identityOf(st), std::string(link, static_cast<std::size_t>(n)));
}

std::optional<ServedFile> ServedFile::holding(std::string_view bytes) {
    FileDescriptor fd(::memfd_create("orlen-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd) return std::nullopt;
    std::size_t done = 0;
    // The bytes go in before the seals, which forbid any later write or change of size.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        done += static_cast<std::size_t>(n);
    }
    ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    ServedFile::Identity identity;
    identity.size = static_cast<std::int64_t>(bytes.size());
    return ServedFile(std::move(fd), identity, std::string());
}

// May send less than asked, so the caller advances by the result: of a 120-byte file, offset 100
// with count 50 sends at most 20 bytes, and offset 120 gives 0.
std::int64_t ServedFile::sendTo(int socket, std::int64_t offset, std::size_t count) const {
    off_t at = static_cast<off_t>(offset);
    while (true) {
        ssize_t n = ::sendfile(socket, fd_.get(), &at, count);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        // Saved first, because taking the signal back makes system calls that set errno
        // themselves.
        const int error = errno;
        if (error == EPIPE) forgetBrokenPipe();
        return -error;
    }
}

std::int64_t ServedFile::sendLeading(int socket, std::string_view bytes) {
    while (true) {
        ssize_t n = ::send(socket, bytes.data(), bytes.size(), MSG_MORE | MSG_NOSIGNAL);
        if (n >= 0) return n;
        if (errno != EINTR) return -errno;
    }
}

void ServedFile::holdBrokenPipes() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

void ServedFile::forgetBrokenPipe() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec now{};
    // The zero timeout makes this a poll that ends once no SIGPIPE is pending.
    while (::sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
    }
}

bool ServedFile::stillAt(const std::filesystem::path& path) const {
    if (realPath_.empty()) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // A file renamed over the path has another inode, so it differs even with equal size and time.
    return identityOf(st) == identity_;
}

std::optional<std::string> ServedFile::readAll() const {
    std::string out;
    char buffer[65536];
    off_t at = 0;
    while (true) {
        ssize_t n = ::pread(fd_.get(), buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return out;
}

}  // namespace orlen
