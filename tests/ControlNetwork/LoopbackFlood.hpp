#pragma once
// Hostile connections to a loopback server from many source addresses
// (127.0.0.2 on): idle TCP, TLS done but no request, and request heads
// trickled a byte per pass (never finished; inside TLS when the server
// speaks it). Each slot is opened again when
// the server closes it, until stopped or until `maxOpened` connections have
// been made. The slots are shared out among `threads` attacking threads
// (slot i to thread i modulo the count). Used by the control server's flood
// test and its benchmark.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orlen::test {

// Hostile connections held open (and opened again when the server closes
// them) until stopped or until `maxOpened` have been made.
class LoopbackFlood {
public:
    enum Kind { idleTCP, idleTLS, trickle };
    // How many slots of each kind; slot i comes from address i modulo the
    // number of addresses.
    struct Slots {
        int idleTCP = 0;
        int idleTLS = 0;
        int trickle = 0;
    };

    LoopbackFlood(std::uint16_t port, Slots slots, int addresses, int maxOpened, bool tls = true, int threads = 1)
        : port_(port), addresses_(addresses), maxOpened_(maxOpened), tls_(tls) {
        ctx_ = SSL_CTX_new(TLS_client_method());
        for (auto [k, count] : {std::pair{idleTCP, slots.idleTCP}, {idleTLS, slots.idleTLS}, {trickle, slots.trickle}})
            for (int i = 0; i < count; ++i) slots_.push_back({k, -1, nullptr, 0});
        held_ = std::vector<std::atomic<int>>(static_cast<std::size_t>(std::max(threads, 1)));
        for (int t = 0; t < std::max(threads, 1); ++t) threads_.emplace_back([this, t] { run(t); });
    }
    LoopbackFlood(std::uint16_t port, int perKind, int addresses, int maxOpened, bool tls = true)
        : LoopbackFlood(port, Slots{perKind, perKind, perKind}, addresses, maxOpened, tls) {}
    ~LoopbackFlood() {
        stop_ = true;
        for (auto& t : threads_) t.join();
        for (auto& s : slots_) close(s);
        SSL_CTX_free(ctx_);
    }
    int opened() const { return opened_; }
    int heldNow() const {
        int held = 0;
        for (const auto& h : held_) held += h;
        return held;
    }

private:
    struct Slot {
        Kind kind;
        int fd;
        SSL* ssl;
        std::size_t sent;
    };

    void close(Slot& s) {
        if (s.ssl) SSL_free(s.ssl);
        if (s.fd >= 0) ::close(s.fd);
        s.fd = -1;
        s.ssl = nullptr;
        s.sent = 0;
    }

    void open(Slot& s, int index) {
        s.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval limit{2, 0};
        setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        setsockopt(s.fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7F000002u + static_cast<std::uint32_t>(index % addresses_));  // 127.0.0.2...
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port_);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ++opened_;
        if (::bind(s.fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(s.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
            return close(s);
        if (s.kind == idleTLS || (s.kind == trickle && tls_)) {
            s.ssl = SSL_new(ctx_);
            SSL_set_fd(s.ssl, s.fd);
            if (SSL_connect(s.ssl) != 1) return close(s);
            // From here on checked and written to without waiting.
            ::fcntl(s.fd, F_SETFL, ::fcntl(s.fd, F_GETFL) | O_NONBLOCK);
        }
    }

    // True when the server has closed the connection.
    static bool closedByServer(const Slot& s) {
        if (s.ssl) {
            char byte;
            int n = SSL_peek(s.ssl, &byte, 1);
            if (n > 0) return false;
            int error = SSL_get_error(s.ssl, n);
            return error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE;
        }
        pollfd p{s.fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        char byte;
        return ::recv(s.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }

    void run(int thread) {
        const std::size_t step = held_.size();
        // A write to a connection the server closed fails here with EPIPE
        // instead of signalling (the mask is this thread's alone).
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        static const std::string head = "GET /control/v1/state HTTP/1.1\r\nX-Slow: ";
        while (!stop_ && opened_ < maxOpened_) {
            int held = 0;
            for (std::size_t i = static_cast<std::size_t>(thread); i < slots_.size() && !stop_ && opened_ < maxOpened_;
                 i += step) {
                Slot& s = slots_[i];
                if (s.fd >= 0 && closedByServer(s)) close(s);
                if (s.fd < 0) open(s, static_cast<int>(i));
                if (s.fd >= 0 && s.kind == trickle) {
                    char next = head[s.sent % head.size()];
                    bool sent = s.ssl ? SSL_write(s.ssl, &next, 1) == 1
                                      : ::send(s.fd, &next, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
                    if (sent) ++s.sent;
                    else close(s);
                }
                if (s.fd >= 0) ++held;
            }
            held_[static_cast<std::size_t>(thread)] = held;
            // The pace of a pass: wait on the listener's side of nothing.
            ::poll(nullptr, 0, 20);
        }
    }

    std::uint16_t port_;
    int addresses_;
    int maxOpened_;
    bool tls_;
    SSL_CTX* ctx_ = nullptr;
    std::vector<Slot> slots_;
    std::atomic<bool> stop_{false};
    std::atomic<int> opened_{0};
    std::vector<std::atomic<int>> held_;  // per thread
    std::vector<std::thread> threads_;
};

}  // namespace orlen::test
