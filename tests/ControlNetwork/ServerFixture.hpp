#pragma once
// A control server on 127.0.0.1 for tests: a real TLS identity (or plain TCP),
// an in-memory pairing store, a handler that answers on the main loop, the
// protocol's log lines collected, and a raw client that writes exact bytes.
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ControlIdentity/IdentityStore.hpp"
#include "ControlNetwork/ControlServer.hpp"
#include "ControlNetwork/InMemoryPairingStore.hpp"
#include "ControlNetwork/PairingService.hpp"
#include "Platform/MainQueue.hpp"
#include "support/LoopWaits.hpp"

namespace orlen::test {

// How long a wait for something the server does is willing to wait on a machine under load.
inline constexpr double serverWaitCeiling = 30;

// One identity per test program (making one costs a key generation).
const MadeIdentity& testIdentity();

// Every line written through ControlLog while it lives.
class LogLines {
public:
    LogLines();
    ~LogLines();
    std::vector<std::string> all() const;
    bool contains(const std::string& line) const;
    // How many lines begin with `prefix` (and end with `suffix`).
    int countStarting(const std::string& prefix, const std::string& suffix = {}) const;
    bool hasStarting(const std::string& prefix, const std::string& suffix = {}) const {
        return countStarting(prefix, suffix) > 0;
    }
    // Waits, iterating the main loop, until `count` lines begin with `prefix`.
    bool waitForStarting(const std::string& prefix, int count = 1, double seconds = serverWaitCeiling) const;
    // The connections the server logged as accepted: each "connection from
    // <peer>" line and the count of each summary ("7 connections from 1 address").
    int connectionsLogged() const;
    void clear();

private:
    struct Shared {
        mutable std::mutex lock;
        std::vector<std::string> lines;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// What the test's handler does; shared with the server's handler so a post
// still queued on the main loop never outlives it.
struct HandlerProbe {
    std::mutex lock;
    std::vector<ControlRequest> seen;
    bool offMainThread = false;
    // Answers {"channel":"netflix","note":<command word>} unless replaced.
    std::function<void(const ControlRequest&, ControlServer::Reply)> answer;
    std::size_t count() {
        std::lock_guard held(lock);
        return seen.size();
    }
};

struct ServerRig {
    explicit ServerRig(bool tls = true, ControlServer::Options options = {0, true}, bool start = true);

    std::shared_ptr<InMemoryPairingStore> store = std::make_shared<InMemoryPairingStore>();
    std::shared_ptr<PairingService> pairing;
    std::shared_ptr<HandlerProbe> probe = std::make_shared<HandlerProbe>();
    std::unique_ptr<ControlServer> server;

    std::string base() const;  // "https://127.0.0.1:<port>" (or http)
};

// Runs `f` on a worker while the main loop turns (so the handler can run).
template <class F> auto whileLooping(F f) {
    auto future = std::async(std::launch::async, std::move(f));
    EXPECT_TRUE(MainQueue::runUntil(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, loopWaitCeiling));
    return future.get();
}

// A client connection that writes exactly the bytes it is given.
class RawConnection {
public:
    // Connects to 127.0.0.1 (or ::1) and completes the TLS handshake when `tls`.
    RawConnection(std::uint16_t port, bool tls, bool ipv6 = false);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }
    // This end's port (0 when not connected).
    std::uint16_t localPort() const;
    bool send(std::string_view bytes);
    // Everything until the server closes (at most `seconds`).
    std::string readAll(double seconds = 5);
    // Whatever arrives within `seconds`; empty when nothing does.
    std::string readFor(double seconds);
    // True when the server closed the connection within `seconds`.
    bool closedWithin(double seconds);
    // Closes with a reset rather than a clean close.
    void reset();

private:
    int fd_ = -1;
    void* ssl_ = nullptr;
    void* ctx_ = nullptr;
};

// What `openssl s_client` prints connecting to 127.0.0.1:`port` with
// `extra` options and sending "GET /nope", until the server closes.
std::string sClient(std::uint16_t port, const std::string& extra);

// The status code of a raw HTTP answer, 0 when there is none.
int statusOf(const std::string& answer);
// The body of a raw HTTP answer.
std::string bodyOf(const std::string& answer);

}  // namespace orlen::test
