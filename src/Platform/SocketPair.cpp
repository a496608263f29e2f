/*
 * Makes the two connected ends and writes whole messages to a descriptor, reporting failures as
 * values.
 */
#include "Platform/SocketPair.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>

namespace orlen {

std::optional<SocketPair> SocketPair::make(int theirsFrom) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return std::nullopt;
    // Both descriptors get owners at once, so the early return below leaks neither.
    SocketPair pair{FileDescriptor(sv[0]), FileDescriptor(sv[1])};
    if (theirsFrom > 0) {
        // Takes the lowest free number from theirsFrom up: with 10 asked for and 10 in use, the
        // end lands on 11.
        FileDescriptor moved(::fcntl(pair.theirs.get(), F_DUPFD_CLOEXEC, theirsFrom));
        if (!moved) return std::nullopt;
        pair.theirs = std::move(moved);
    }
    return pair;
}

SocketPair::Sent SocketPair::sendAll(int fd, std::string_view message) {
    Sent s;
    while (s.bytes < message.size()) {
        ssize_t n = ::send(fd, message.data() + s.bytes, message.size() - s.bytes, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // Treated as an error, since retrying a send that takes nothing could loop forever.
        if (n == 0) {
            s.error = EIO;
            break;
        }
        if (n < 0) {
            s.error = errno;
            break;
        }
        // Of 10 bytes, a send that takes 4 leaves the next one to start at offset 4 with 6 to go.
        s.bytes += static_cast<std::size_t>(n);
    }
    return s;
}

}  // namespace orlen
