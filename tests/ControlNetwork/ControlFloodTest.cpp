// A paired client is answered while hostile connections from many loopback
// addresses come and go: idle TCP, TLS done but no request, and heads
// trickled a byte at a time.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "ControlNetwork/ControlClient.hpp"
#include "Platform/Clock.hpp"
#include "ServerFixture.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using test::ServerRig;

// Hostile connections held open (and opened again when the server closes
// them) until stopped or until `maxOpened` have been made.
class Flood {
public:
    enum Kind { idleTCP, idleTLS, trickle };

    Flood(std::uint16_t port, int perKind, int addresses, int maxOpened)
        : port_(port), addresses_(addresses), maxOpened_(maxOpened) {
        ctx_ = SSL_CTX_new(TLS_client_method());
        for (Kind k : {idleTCP, idleTLS, trickle})
            for (int i = 0; i < perKind; ++i) slots_.push_back({k, -1, nullptr, 0});
        thread_ = std::thread([this] { run(); });
    }
    ~Flood() {
        stop_ = true;
        thread_.join();
        for (auto& s : slots_) close(s);
        SSL_CTX_free(ctx_);
    }
    int opened() const { return opened_; }
    int heldNow() const { return held_; }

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
        if (s.kind == idleTLS) {
            s.ssl = SSL_new(ctx_);
            SSL_set_fd(s.ssl, s.fd);
            if (SSL_connect(s.ssl) != 1) return close(s);
        }
    }

    // True when the server has closed the connection.
    static bool closedByServer(const Slot& s) {
        pollfd p{s.fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        char byte;
        return ::recv(s.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }

    void run() {
        static const std::string head = "GET /control/v1/state HTTP/1.1\r\nX-Slow: ";
        while (!stop_ && opened_ < maxOpened_) {
            int held = 0;
            for (std::size_t i = 0; i < slots_.size() && !stop_ && opened_ < maxOpened_; ++i) {
                Slot& s = slots_[i];
                if (s.fd >= 0 && s.kind != idleTLS && closedByServer(s)) close(s);
                if (s.fd < 0) open(s, static_cast<int>(i));
                if (s.fd >= 0 && s.kind == trickle) {
                    char next = head[s.sent % head.size()];
                    if (::send(s.fd, &next, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) ++s.sent;
                    else close(s);
                }
                if (s.fd >= 0) ++held;
            }
            held_ = held;
            // The pace of a pass: wait on the listener's side of nothing.
            ::poll(nullptr, 0, 20);
        }
    }

    std::uint16_t port_;
    int addresses_;
    int maxOpened_;
    SSL_CTX* ctx_ = nullptr;
    std::vector<Slot> slots_;
    std::atomic<bool> stop_{false};
    std::atomic<int> opened_{0};
    std::atomic<int> held_{0};
    std::thread thread_;
};

TEST(ControlFlood, APairedClientIsAnsweredWhileIdleAndSlowConnectionsComeAndGo) {
    ServerRig rig;
    Bytes key(32, 7);
    rig.store->save(Pairing{"phone", "Phone", Pairing::keyHashOf(key), 0}, key);
    ControlClient client(rig.base(), "phone", "Phone", key, rig.server->certFingerprint());

    Flood flood(rig.server->port(), 500, 20, 40000);
    // The flood is in full swing before the client starts.
    ASSERT_TRUE(MainQueue::runUntil([&] { return flood.opened() >= 1500; }, 60));
    for (int i = 0; i < 20; ++i) {
        int status = test::whileLooping([&] {
            try {
                client.state();
                return 200;
            } catch (const ControlHTTPError& e) {
                return e.status;
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                return -1;
            }
        });
        EXPECT_EQ(status, 200) << "request " << i << " after " << flood.opened() << " hostile connections";
    }
    EXPECT_GT(flood.opened(), 1500);
}

}  // namespace
}  // namespace orlen

namespace orlen {
namespace {

// The client signs once its connection is up, never before a connect that
// may wait: over TLS the handshake needs the server to have accepted, so by
// the time the clock is read the server has logged the connection. (Over
// plain TCP the kernel completes a connect before the server accepts it, so
// that order cannot be seen there.)
TEST(ControlClientSigning, TheClockIsReadAfterTheConnectionIsMade) {
    for (int round = 0; round < 3; ++round) {
        test::LogLines log;
        ServerRig rig(true);
        Bytes key(32, 9);
        rig.store->save(Pairing{"phone", "Phone", Pairing::keyHashOf(key), 0}, key);
        std::atomic<int> reads{0}, readsBeforeConnection{0};
        auto clock = Clock::system();
        ControlClient client(rig.base(), "phone", "Phone", key, rig.server->certFingerprint(), [&] {
            ++reads;
            if (!log.hasStarting("connection from ")) ++readsBeforeConnection;
            return clock->wall();
        });
        EXPECT_EQ(test::whileLooping([&] { return client.state(); }).note, "state");
        EXPECT_GE(reads.load(), 1);
        EXPECT_EQ(readsBeforeConnection.load(), 0) << "signed before connecting";
    }
}

}  // namespace
}  // namespace orlen
