/*
 * Runs a real control server inside the test process and talks to it over loopback sockets.
 * ServerRig joins one TLS provider, an in-memory store and a pairing service to the server, whose
 * handler records each request in a shared probe before answering it. RawConnection is the other
 * end: it sends exact bytes, and its reading methods share one helper that tells data, a close and
 * a time-out apart. Log lines are gathered under a lock, so a test can wait on them while the main
 * loop turns.
 */
#include "ServerFixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <regex>

#include "MediaControl/ControlLog.hpp"
#include "support/TestEnv.hpp"
#include "support/WallNow.hpp"
#include "MediaControl/ControlLimits.hpp"
#include "MediaControl/RequestVerifier.hpp"

namespace orlen::test {

const MadeIdentity& testIdentity() {
    static const MadeIdentity made = InMemoryIdentity::load(freshFolder("identity"), "Orlen Remote (test)");
    return made;
}

LogLines::LogLines() {
    // The sink holds its own reference to the shared lines rather than `this`, so a call still
    // running when this object goes writes to live memory.
    auto shared = shared_;
    ControlLog::setSink([shared](const std::string& line) {
        std::lock_guard held(shared->lock);
        shared->lines.push_back(line);
    });
}

LogLines::~LogLines() { ControlLog::setSink({}); }

std::vector<std::string> LogLines::all() const {
    std::lock_guard held(shared_->lock);
    return shared_->lines;
}

bool LogLines::contains(const std::string& line) const {
    // all() returns a copy, so the search runs without holding the lock.
    auto lines = all();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int LogLines::countStarting(const std::string& prefix, const std::string& suffix) const {
    int n = 0;
    // Each true test adds 1. An empty suffix matches every line, so by default the prefix alone
    // decides.
    for (const auto& line : all()) n += line.starts_with(prefix) && line.ends_with(suffix);
    return n;
}

// Adds single lines and summaries: one "connection from ..." line followed by "7 connections from
// 1 address" gives 1 + 7 = 8. A summary starts with a digit, so no line is counted twice.
int LogLines::connectionsLogged() const {
    static const std::regex summary(R"(^(\d+) connections? from (at least )?\d+ address(es)?$)");
    int n = 0;
    for (const auto& line : all()) {
        std::smatch m;
        if (line.starts_with("connection from "))
            ++n;
        else if (std::regex_match(line, m, summary))
            n += std::stoi(m[1]);
    }
    return n;
}

bool LogLines::waitForStarting(const std::string& prefix, int count, double seconds) const {
    // Lines logged before the wait count too; call clear() first to wait for new ones only.
    return MainQueue::runUntil([&] { return countStarting(prefix) >= count; }, seconds);
}

void LogLines::clear() {
    std::lock_guard held(shared_->lock);
    shared_->lines.clear();
}

namespace {

// Listeners without TLS, for the tests of what the server does with the bytes
// of a request: no certificate, no context.
class PlainTCP final : public TLSProvider {
public:
    // Having no fingerprint is also what makes ServerRig::base() choose http.
    std::optional<std::string> certFingerprint() const override { return std::nullopt; }
    ListenerParameters listenerParameters() const override { return {}; }
};

}  // namespace

ServerRig::ServerRig(bool tls, ControlServer::Options options, bool start) {
    // The pairing service's fingerprint callback and the server share this one provider, so the
    // fingerprint given out in pairing is that of the listener's own certificate.
    std::shared_ptr<const TLSProvider> provider =
        tls ? std::shared_ptr<const TLSProvider>(
                  std::make_shared<ControlTLS>(ControlTLS::identity(testIdentity().identity)))
            : std::make_shared<PlainTCP>();
    pairing = std::make_shared<PairingService>(
        store, "Test Mac", [provider] { return provider->certFingerprint(); }, 60, test::wallNow());
    probe->answer = [](const ControlRequest& request, ControlServer::Reply reply) {
        ControlState state;
        state.note = request.cmd.name();
        state.channel = "netflix";
        reply(state);
    };
    server = std::make_unique<ControlServer>(
        store, pairing, provider, options,
        std::make_shared<RequestVerifier>(store, ControlLimits::timestampWindow, ControlLimits::replayWindow,
                                          wallNow()),
        [probe = probe](const ControlRequest& request, ControlServer::Reply reply) {
            {
                // Recorded before the answer is given, so a test that has its reply finds the
                // request in `seen`. The lock is released before `answer` runs, which lets an
                // answer call count() without deadlocking.
                std::lock_guard held(probe->lock);
                probe->seen.push_back(request);
                if (!MainQueue::isMainThread()) probe->offMainThread = true;
            }
            probe->answer(request, std::move(reply));
        });
    if (start) server->start();
}

std::string sClient(std::uint16_t port, const std::string& extra) {
    const std::string target = "127.0.0.1:" + std::to_string(port);
    // The doubled backslashes leave \r\n for the shell's printf to expand. -ign_eof keeps s_client
    // reading after its input ends, and 2>&1 puts its diagnostics in the returned text.
    return test::run({"/bin/bash", "-c",
                      "printf 'GET /nope HTTP/1.1\\r\\n\\r\\n' | openssl s_client -connect " + target +
                          " -ign_eof " + extra + " 2>&1"},
                     {}, 20)
        .out;
}

std::string ServerRig::base() const {
    bool plain = !server->certFingerprint();
    return std::string(plain ? "http" : "https") + "://127.0.0.1:" + std::to_string(server->port());
}

RawConnection::RawConnection(std::uint16_t port, bool tls, bool ipv6) {
    fd_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int rc = -1;
    if (ipv6) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        a.sin6_addr = in6addr_loopback;
        rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    } else {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        rc = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // From here on fd_ == -1 means not connected, and the other methods test for it.
    if (rc != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    if (!tls) return;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    // Reads wait in poll(), never inside OpenSSL past a session ticket.
    SSL_CTX_clear_mode(ctx, SSL_MODE_AUTO_RETRY);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd_);
    // Stored before the handshake, so the destructor frees both even when SSL_connect fails.
    ctx_ = ctx;
    ssl_ = ssl;
    if (SSL_connect(ssl) != 1) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::uint16_t RawConnection::localPort() const {
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    if (local.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(local).sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port);
}

RawConnection::~RawConnection() {
    // SSL_set_fd leaves the socket's ownership with the caller, so freeing the SSL does not close
    // it and the descriptor is closed separately below.
    if (ssl_) SSL_free(static_cast<SSL*>(ssl_));
    if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
    if (fd_ >= 0) ::close(fd_);
}

void RawConnection::reset() {
    if (fd_ < 0) return;
    // Lingering on with a zero time makes close() drop unsent data and send a reset.
    linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd_);
    // Keeps the destructor from closing a descriptor number that may have been reused by then.
    fd_ = -1;
}

bool RawConnection::send(std::string_view bytes) {
    if (fd_ < 0) return false;
    if (ssl_) return SSL_write(static_cast<SSL*>(ssl_), bytes.data(), static_cast<int>(bytes.size())) ==
                     static_cast<int>(bytes.size());
    // MSG_NOSIGNAL turns a write to a closed peer into a false result instead of a SIGPIPE that
    // would end the test program.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

namespace {

// One read: >0 bytes, 0 when closed, -1 on time-out.
int readSome(int fd, void* sslHandle, char* buffer, int size, double seconds) {
    auto* ssl = static_cast<SSL*>(sslHandle);
    // Bytes OpenSSL has already decrypted no longer show on the socket, so poll() could time out
    // while data is waiting.
    if (ssl && SSL_pending(ssl) > 0) return SSL_read(ssl, buffer, size);
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return -1;
    if (!ssl) {
        ssize_t n = ::recv(fd, buffer, static_cast<size_t>(size), 0);
        // A reset counts as closed, just like an orderly end.
        return n > 0 ? static_cast<int>(n) : 0;
    }
    int n = SSL_read(ssl, buffer, size);
    if (n > 0) return n;
    int error = SSL_get_error(ssl, n);
    // The socket had bytes but no application data, for instance a session ticket or part of a
    // record, so wait again.
    if (error == SSL_ERROR_WANT_READ) return readSome(fd, sslHandle, buffer, size, seconds);
    return 0;
}

}  // namespace

std::string RawConnection::readAll(double seconds) {
    std::string out;
    char buffer[16384];
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (fd_ >= 0) {
        // The deadline is fixed once and each read gets what is left: with 5 seconds allowed and 2
        // gone, the next waits at most 3.
        double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        int n = readSome(fd_, ssl_, buffer, sizeof buffer, left);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

std::string RawConnection::readFor(double seconds) {
    char buffer[16384];
    // A single read: an answer that comes in several pieces yields just the first.
    int n = readSome(fd_, ssl_, buffer, sizeof buffer, seconds);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

bool RawConnection::closedWithin(double seconds) {
    char buffer[256];
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        // Data that arrives first is discarded and the wait goes on; only a close gives true.
        int n = readSome(fd_, ssl_, buffer, sizeof buffer, left);
        if (n == 0) return true;
        if (n < 0) return false;
    }
}

int statusOf(const std::string& answer) {
    // "HTTP/1.1 " is 9 characters, so the code sits at 9 to 11 and 12 characters are the least
    // that hold it: "HTTP/1.1 404 Not Found" gives 404.
    if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12) return 0;
    return std::stoi(answer.substr(9, 3));
}

std::string bodyOf(const std::string& answer) {
    auto end = answer.find("\r\n\r\n");
    // Skips the 4 characters of the blank line that ends the head; without one the body is empty.
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

}  // namespace orlen::test
