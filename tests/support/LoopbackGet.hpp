/*
 * Sends a hand-written HTTP request over a blocking IPv4 socket and returns the raw bytes, which
 * bodyOf then splits.
 */
#pragma once
// One GET on a fresh loopback connection: the whole answer, head and body.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace orlen::test {

// Blocks until the server closes the connection; a refused connection gives an empty string.
inline std::string rawGet(std::uint16_t port, const std::string& path) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return {};
    }
    // `Connection: close` is what ends the read loop below: a kept-alive connection would leave it
    // waiting.
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    (void)!::write(fd, request.data(), request.size());
    std::string answer;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer;
}

// The body of an HTTP answer.
inline std::string bodyOf(const std::string& answer) {
    // In "HTTP/1.1 200 OK\r\n\r\nhi" the blank line is found at 15, so the body starts at 19.
    auto at = answer.find("\r\n\r\n");
    return at == std::string::npos ? std::string("<no body>") : answer.substr(at + 4);
}

}  // namespace orlen::test
