#pragma once
// The address of a loopback port nobody listens on: a connection to it is
// refused at once. The port stays bound (never listening) until the program
// ends, so no other program of a parallel run is handed it for a server of
// its own: a port only bound and closed again is free for the next bind
// anywhere on the machine. It is bound with SO_REUSEADDR, so a server the
// test itself starts there later (the fake service binds so) still may.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace orlen::test {

// "http://127.0.0.1:<port>/"; the empty text when no port could be had.
inline std::string refusedURL() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    if (!bound) {
        ::close(fd);
        return {};
    }
    // Held for the program's life (the system closes it at exit); a test
    // asks for a handful at most.
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
}

}  // namespace orlen::test
