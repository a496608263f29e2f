/*
 * Runs a small HTTP/1.1 or HTTPS server on a loopback address, so tests can script replies and
 * inspect what a client sent. One thread accepts connections and gives each its own worker, which
 * parses requests, passes them to answer() and writes back the reply it returns. Routes, counters,
 * the request log and the list of open sockets are shared between threads under lock_, and
 * changed_ wakes waiters when a request is logged or the service stops. Certificates come from a
 * throwaway authority made with the openssl command. Each constructor starts the accepting thread
 * last, because workers read tls_ without the lock.
 */
#include "support/FakeService.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/TestEnv.hpp"

namespace orlen::test {

namespace {

// Monotonic, so a change of the wall clock can't disturb it; only the difference between two
// values means anything.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Turns a non-zero exit status into an exception, so a failed certificate step ends the setup
// instead of leaving later steps to use absent files.
void runOrThrow(const std::vector<std::string>& argv) {
    ProcessResult r = run(argv, {}, 60);
    if (r.status != 0) throw std::runtime_error("openssl failed: " + r.err);
}

// Returns -1 for a character that is no hex digit, which percentDecode uses to recognise a broken
// escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes one query name or value: "a%20b+c" becomes "a b c". An escape that is cut short or has a
// non-hex digit stays as written, so "%4" and "%zz" come out unchanged.
std::string percentDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() + 0 && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Changes ASCII letters only, whatever the locale, which is enough for header names and the
// "close" token.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A status without a case here still gets a phrase, "Status", so a test may reply with any number.
const char* reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 404: return "Not Found";
        case 408: return "Request Timeout";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

// A distinct loopback address per service in this process, spread by the
// process id so parallel test programs rarely share one.
std::string nextAddress() {
    // Atomic because services may be created from several threads at once; each call takes its own
    // number.
    static std::atomic<unsigned> counter{static_cast<unsigned>(getpid())};
    unsigned n = counter++;
    return "127.0." + std::to_string((n / 250) % 250 + 1) + "." + std::to_string(n % 250 + 2);
}

}  // namespace

// Creates a self-signed authority, valid for two days, whose key is stored unencrypted so that
// issue() can sign without a passphrase. Calling it again with the same folder replaces the
// earlier pair, and certificates issued before that no longer chain to the new one.
TestCA TestCA::make(const std::filesystem::path& folder) {
    TestCA ca;
    ca.folder_ = folder;
    std::filesystem::create_directories(folder);
    ca.cert_ = folder / "ca.pem";
    ca.key_ = folder / "ca.key";
    runOrThrow({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", ca.key_.string(), "-out", ca.cert_.string(), "-days", "2", "-subj", "/CN=Orlen Test CA",
                "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    return ca;
}

std::pair<std::filesystem::path, std::filesystem::path> TestCA::issue(const std::string& ip) const {
    return issue(ip, {});
}

// Makes a key and signing request, then has the authority sign it, and returns the certificate
// path first and the key path second, the order loadCertificate() expects.
std::pair<std::filesystem::path, std::filesystem::path> TestCA::issue(const std::string& ip,
                                                                      const std::vector<std::string>& names) const {
    // The suffix keeps a certificate with host names from overwriting the plain one for the same
    // address. Two calls with different names for one address do share their files, and the later
    // call wins.
    const std::string stem = names.empty() ? ip : ip + "-sites";
    auto key = folder_ / (stem + ".key");
    auto csr = folder_ / (stem + ".csr");
    auto cert = folder_ / (stem + ".pem");
    auto ext = folder_ / (stem + ".ext");
    std::string alt = "IP:" + ip;
    for (const auto& name : names) alt += ",DNS:" + name;
    {
        std::FILE* f = std::fopen(ext.c_str(), "w");
        std::fprintf(f, "subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n", alt.c_str());
        std::fclose(f);
    }
    runOrThrow({"/usr/bin/openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                key.string(), "-out", csr.string(), "-subj", "/CN=" + (names.empty() ? ip : names.front())});
    runOrThrow({"/usr/bin/openssl", "x509", "-req", "-in", csr.string(), "-CA", cert_.string(), "-CAkey", key_.string(),
                "-CAcreateserial", "-out", cert.string(), "-days", "2", "-extfile", ext.string()});
    return {cert, key};
}

// The first match wins when a name is repeated; later ones can be read from query itself.
std::optional<std::string> FakeRequest::param(const std::string& name) const {
    for (auto& [n, v] : query)
        if (n == name) return v;
    return std::nullopt;
}

// The lookup is exact, and serve() stores names in lower case, so "Content-Type" finds nothing
// while "content-type" does.
std::optional<std::string> FakeRequest::header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

// Owns the TLS context shared by all connections; it exists only when the service speaks HTTPS.
struct FakeService::Tls {
    SSL_CTX* ctx = nullptr;
    ~Tls() {
        if (ctx) SSL_CTX_free(ctx);
    }
};

// Returns false and closes its socket when the address can't be bound, leaving listenFd_ as it
// was, so the caller can try another address.
bool FakeService::listenOn(const std::string& ip, int port) {
    ip_ = ip;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // Lets a fixed port be bound again while connections of an earlier service on it still linger
    // in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, ip_.c_str(), &addr.sin_addr);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 128) == 0) {
        socklen_t len = sizeof addr;
        // With port 0 the kernel picks a free port, so the real number has to be read back for
        // origin().
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listenFd_ = fd;
        return true;
    }
    close(fd);
    return false;
}

FakeService::FakeService(const std::string& ip, int port) {
    if (!listenOn(ip, port)) throw std::runtime_error("the fake service could not listen on " + ip);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

void FakeService::loadCertificate(const std::pair<std::filesystem::path, std::filesystem::path>& issued) {
    tls_ = std::make_unique<Tls>();
    tls_->ctx = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate_chain_file(tls_->ctx, issued.first.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls_->ctx, issued.second.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("the fake service could not load its certificate");
}

// A null authority gives plain HTTP. Up to 20 addresses are tried, and the certificate is issued
// only afterwards because it must name the address that was bound.
FakeService::FakeService(const TestCA* ca) {
    for (int tries = 0; tries < 20 && listenFd_ < 0; ++tries) listenOn(nextAddress(), 0);
    if (listenFd_ < 0) throw std::runtime_error("the fake service could not listen on loopback");
    if (ca) loadCertificate(ca->issue(ip_));
    acceptor_ = std::thread([this] { acceptLoop(); });
}

FakeService::FakeService(const TestCA& ca, const std::string& ip, int port, const std::vector<std::string>& names) {
    if (!listenOn(ip, port)) throw std::runtime_error("the fake service could not listen on " + ip);
    loadCertificate(ca.issue(ip, names));
    acceptor_ = std::thread([this] { acceptLoop(); });
}

FakeService::~FakeService() { stop(); }

// Ends every connection and joins all threads; a repeated call, such as the destructor's after an
// explicit stop, returns at once.
void FakeService::stop() {
    {
        std::lock_guard g(lock_);
        if (stopping_) return;
        stopping_ = true;
        // Shut down but not closed: this wakes a worker blocked in a read or write, while the
        // worker remains the one that closes its descriptor.
        for (int fd : openFds_) shutdown(fd, SHUT_RDWR);
    }
    changed_.notify_all();
    // Wakes the blocked accept4. The descriptor is closed only after the join, so its number can't
    // be reused while the acceptor still holds it.
    shutdown(listenFd_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    close(listenFd_);
    std::vector<std::thread> workers;
    {
        std::lock_guard g(lock_);
        // With the acceptor gone no worker can be added. The threads are joined outside the lock
        // because each one takes it to finish.
        workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
}

std::string FakeService::origin() const {
    return std::string(tls_ ? "https://" : "http://") + ip_ + ":" + std::to_string(port_);
}

// Replaces an earlier handler for the path but keeps its request count, so the new handler's
// number continues from there.
void FakeService::route(const std::string& path, Handler handler) {
    std::lock_guard g(lock_);
    routes_[path] = std::move(handler);
}

void FakeService::route(const std::string& path, FakeReply reply) {
    route(path, [reply](const FakeRequest&, std::size_t) { return reply; });
}

// Gives the replies in order and then repeats the last: with two replies, requests 1, 2 and 3 get
// the first, second and second.
void FakeService::script(const std::string& path, std::vector<FakeReply> replies) {
    route(path, [replies = std::move(replies)](const FakeRequest&, std::size_t n) {
        return replies[std::min(n, replies.size()) - 1];
    });
}

void FakeService::fallback(Handler handler) {
    std::lock_guard g(lock_);
    fallback_ = std::move(handler);
}

std::vector<FakeRequest> FakeService::requests() const {
    std::lock_guard g(lock_);
    return log_;
}

std::size_t FakeService::count() const {
    std::lock_guard g(lock_);
    return log_.size();
}

// False when fewer than n requests were logged in time. A request counts before its handler runs,
// so its reply may not have been sent yet.
bool FakeService::waitForRequests(std::size_t n, double seconds) const {
    std::unique_lock l(lock_);
    return changed_.wait_for(l, std::chrono::duration<double>(seconds), [&] { return log_.size() >= n; });
}

void FakeService::acceptLoop() {
    while (true) {
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        // The stop check and the entry into openFds_ share one lock, so either stop() finds the
        // new socket in the list or this loop sees stopping_ and closes it.
        std::lock_guard g(lock_);
        if (fd < 0 || stopping_) {
            if (fd >= 0) close(fd);
            if (stopping_) return;
            continue;
        }
        int one = 1;
        // Head and body are sent by separate writes; without this the body could wait for the
        // client to acknowledge the head.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        openFds_.push_back(fd);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

// Logs each request, routed or not, then picks the handler for its exact path, else the fallback,
// else 404. The number passed on starts at 1 and is counted per path, with one shared count for
// the fallback.
FakeReply FakeService::answer(const FakeRequest& request) {
    Handler handler;
    std::size_t n = 0;
    {
        std::lock_guard g(lock_);
        log_.push_back(request);
        auto it = routes_.find(request.path);
        if (it != routes_.end()) {
            handler = it->second;
            n = ++routeCounts_[request.path];
        } else if (fallback_) {
            handler = fallback_;
            n = ++fallbackCount_;
        }
    }
    changed_.notify_all();
    if (!handler) return FakeReply::withStatus(404);
    // Runs on a copy without the lock, so a handler may block or call requests() and route()
    // without deadlock. Handlers of parallel connections can overlap.
    return handler(request, n);
}

// Serves one connection until the client closes it or asks to, a write fails, a raw reply is sent
// or the service stops.
void FakeService::serve(int fd) {
    // A client that hangs up mid-answer makes a write raise SIGPIPE at this
    // thread: blocked here, it only fails the write (TLS writes through the
    // socket with no way to pass MSG_NOSIGNAL).
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = SSL_new(tls_->ctx);
        SSL_set_fd(ssl, fd);
        // A client that rejects the certificate ends here, so it leaves no entry in requests().
        if (SSL_accept(ssl) != 1) {
            SSL_free(ssl);
            ssl = nullptr;
            std::lock_guard g(lock_);
            openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
            close(fd);
            return;
        }
    }
    auto readSome = [&](char* buf, int size) -> long {
        return ssl ? SSL_read(ssl, buf, size) : ::read(fd, buf, static_cast<size_t>(size));
    };
    auto writeAll = [&](const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            // SSL_write takes its length as an int, so large bodies go out in pieces of at most 1
            // MiB.
            int chunk = static_cast<int>(std::min<std::size_t>(data.size() - sent, 1 << 20));
            long n = ssl ? SSL_write(ssl, data.data() + sent, chunk) : ::send(fd, data.data() + sent, chunk, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    };
    // Outlives a single request: bytes read past one request stay here as the start of the next.
    std::string buffer;
    char chunk[16384];
    bool open = true;
    while (open) {
        std::size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            long n = readSome(chunk, sizeof chunk);
            if (n <= 0) {
                open = false;
                break;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
        if (!open) break;
        std::string head = buffer.substr(0, end);
        buffer.erase(0, end + 4);
        FakeRequest request;
        request.at = steadySeconds();
        std::size_t lineEnd = head.find("\r\n");
        std::string requestLine = head.substr(0, lineEnd);
        auto sp1 = requestLine.find(' '), sp2 = requestLine.rfind(' ');
        request.method = requestLine.substr(0, sp1);
        // Everything between the first and last space: "GET /a?x=1 HTTP/1.1" has them at 3 and 10,
        // giving the 6 characters "/a?x=1". The path is then "/a", compared with routes without
        // percent-decoding.
        request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        auto q = request.target.find('?');
        request.path = request.target.substr(0, q);
        if (q != std::string::npos) {
            std::string_view query(request.target);
            query.remove_prefix(q + 1);
            while (!query.empty()) {
                auto amp = query.find('&');
                std::string_view item = query.substr(0, amp);
                auto eq = item.find('=');
                // Order and duplicates are kept, and an item without "=" gets an empty value:
                // "a=1&b" yields a with "1" and b with "".
                request.query.emplace_back(percentDecode(item.substr(0, eq)),
                                           eq == std::string_view::npos ? "" : percentDecode(item.substr(eq + 1)));
                if (amp == std::string_view::npos) break;
                query.remove_prefix(amp + 1);
            }
        }
        std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            auto next = head.find("\r\n", pos);
            std::string line = head.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
            auto colon = line.find(':');
            if (colon != std::string::npos) {
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(" \t"));
                // A repeated header keeps its last value.
                request.headers[lower(line.substr(0, colon))] = value;
            }
            if (next == std::string::npos) break;
            pos = next + 2;
        }
        if (auto length = request.header("content-length")) {
            std::size_t want = std::strtoull(length->c_str(), nullptr, 10);
            while (buffer.size() < want) {
                long n = readSome(chunk, sizeof chunk);
                if (n <= 0) {
                    // A client that leaves before its whole body has arrived is dropped without
                    // being logged.
                    open = false;
                    break;
                }
                buffer.append(chunk, static_cast<std::size_t>(n));
            }
            if (!open) break;
            request.body = buffer.substr(0, want);
            buffer.erase(0, want);
        }
        bool closeAfter = lower(request.header("connection").value_or("")) == "close";
        FakeReply reply = answer(request);
        if (reply.hang || reply.delay > 0) {
            // Waiting on changed_ instead of sleeping lets stop() cut a delay short, and is the
            // only way a hanging reply ends.
            std::unique_lock l(lock_);
            if (reply.hang)
                changed_.wait(l, [&] { return stopping_; });
            else
                changed_.wait_for(l, std::chrono::duration<double>(reply.delay), [&] { return stopping_; });
            if (stopping_) break;
        }
        // Sent exactly as given, with no status line or length added, so a test can produce
        // malformed or truncated answers; closing afterwards marks the end.
        if (reply.raw) {
            writeAll(*reply.raw);
            break;
        }
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
        for (auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
        // The length is always stated, which lets the client find the end of the body and reuse
        // the connection.
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        if (closeAfter) out += "Connection: close\r\n";
        out += "\r\n";
        if (!writeAll(out) || !writeAll(reply.body) || closeAfter) break;
    }
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    // Removing and closing under one lock keeps stop() from shutting down a descriptor number that
    // has already been reused.
    std::lock_guard g(lock_);
    openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
    close(fd);
}

}  // namespace orlen::test
