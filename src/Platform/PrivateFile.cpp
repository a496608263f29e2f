#include "Platform/PrivateFile.hpp"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/FileDescriptor.hpp"

namespace orlen {

namespace {

PrivateFile::Read readChecked(const std::filesystem::path& path, std::size_t limit, bool privateMode) {
    using Refusal = PrivateFile::Refusal;
    // O_NOFOLLOW refuses a link as the last part; O_NONBLOCK keeps a FIFO from
    // holding the open.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return {std::nullopt, Refusal::missing};
        if (errno == ELOOP) return {std::nullopt, Refusal::link};
        return {std::nullopt, Refusal::unreadable};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return {std::nullopt, Refusal::unreadable};
    const unsigned mode = st.st_mode & 07777;
    if (!S_ISREG(st.st_mode)) return {std::nullopt, Refusal::notRegular, mode};
    if (st.st_uid != ::getuid()) return {std::nullopt, Refusal::notOwned, mode};
    if (privateMode && (st.st_mode & 077) != 0) return {std::nullopt, Refusal::shared, mode};
    if (st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) > limit)
        return {std::nullopt, Refusal::unreadable, mode};
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {std::nullopt, Refusal::unreadable, mode};
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > limit) return {std::nullopt, Refusal::unreadable, mode};
    }
    return {std::move(out), std::nullopt, mode};
}

}  // namespace

PrivateFile::Read PrivateFile::read(const std::filesystem::path& path, std::size_t limit) {
    return readChecked(path, limit, true);
}

PrivateFile::Read PrivateFile::readOwn(const std::filesystem::path& path, std::size_t limit) {
    return readChecked(path, limit, false);
}

}  // namespace orlen
