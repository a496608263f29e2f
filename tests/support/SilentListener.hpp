#pragma once
// A loopback port that takes connections and never answers them: a service
// that has gone quiet. What the first client sent can be read afterwards.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace orlen::test {

class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd_, 4) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            origin_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~SilentListener() {
        if (fd_ >= 0) ::close(fd_);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    // "http://127.0.0.1:<port>"; empty when no port could be had.
    const std::string& origin() const { return origin_; }
    // Whether a client has connected and waits to be taken (and answered).
    bool pending() const {
        pollfd waiting{fd_, POLLIN, 0};
        return fd_ >= 0 && ::poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN);
    }
    // Takes the oldest waiting connection and says whether its client has let
    // it go (what it sent read, then its end closed); false while the client
    // still waits for an answer, and when none is waiting.
    bool firstLetGo() {
        if (!pending()) return false;
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return false;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        }
        ::close(client);
        return n == 0;
    }
    // What the oldest waiting connection sent (at most 64 KiB); empty when
    // none is waiting. Blocks until one has connected.
    std::string firstRequest() {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return {};
        char buffer[65536];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        ::close(client);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

private:
    int fd_ = -1;
    std::string origin_;
};

}  // namespace orlen::test
