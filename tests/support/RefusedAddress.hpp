#pragma once
// The address of a loopback port nobody listens on (bound, then closed
// again): a connection to it is refused at once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace orlen::test {

// "http://127.0.0.1:<port>/"; the empty text when no port could be had.
inline std::string refusedURL() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                 ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    ::close(fd);
    return bound ? "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/" : std::string();
}

}  // namespace orlen::test
