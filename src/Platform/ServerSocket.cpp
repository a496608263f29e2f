/*
 * Wraps accept, send and receive for an event loop: each call returns at once on a non-blocking
 * listener or any connected socket, repeats itself when a signal interrupts it, and hands errors
 * back as values instead of leaving them in errno.
 */
#include "Platform/ServerSocket.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

namespace orlen {

std::expected<ServerSocket::Accepted, int> ServerSocket::accept(int listener) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    while (true) {
        int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0 && errno == EINTR) continue;
        if (fd < 0) return std::unexpected(errno);
        Accepted out;
        out.socket = FileDescriptor(fd);
        if (peer.ss_family == AF_INET6) {
            out.v6 = true;
            const auto& a = reinterpret_cast<const sockaddr_in6&>(peer);
            std::memcpy(out.address.data(), &a.sin6_addr, 16);
        } else {
            const auto& a = reinterpret_cast<const sockaddr_in&>(peer);
            std::memcpy(out.address.data(), &a.sin_addr, 4);
        }
        return out;
    }
}

// The count runs across both parts: with 200 bytes in the first and 1000 in the second, a result
// of 500 means 300 of the second went out.
std::int64_t ServerSocket::sendNow(int socket, std::string_view first, std::string_view second) {
    iovec parts[2] = {{const_cast<char*>(first.data()), first.size()}, {const_cast<char*>(second.data()), second.size()}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = second.empty() ? 1 : 2;
    while (true) {
        ssize_t n = ::sendmsg(socket, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) return n;
        if (errno != EINTR) return -errno;
    }
}

bool ServerSocket::makeSendRoom(int socket, std::size_t bytes) {
    // The kernel doubles the value for its own bookkeeping and holds it to
    // net.core.wmem_max.
    const int room = static_cast<int>(std::min<std::size_t>(bytes, INT_MAX / 2));
    // The cap keeps the doubled value within an int: 1073741823 becomes 2147483646.
    return ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &room, sizeof room) == 0;
}

std::int64_t ServerSocket::receiveNow(int socket, char* into, std::size_t size) {
    while (true) {
        // A zero size also gives 0, which reads like the peer's end, so callers pass room for at
        // least one byte.
        ssize_t n = ::recv(socket, into, size, MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno != EINTR) return -errno;
    }
}

}  // namespace orlen
