#pragma once
// A small HTTP/1.1 server of the tests' own on a loopback address of its own
// (127.0.0.x), for running the real outside-service clients against: scripted
// status, headers, body, delay or hang per route, optional TLS with a test
// certificate authority made by the openssl tool, and a log of every request
// with its monotonic arrival time, decoded query and headers.
//
// Connections are kept alive as HTTP/1.1 allows. A delayed or hanging reply
// ends at once when the service stops.
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orlen::test {

// A certificate authority for one test, and server certificates it issues.
class TestCA {
public:
    // Makes the authority's key and certificate in `folder`.
    static TestCA make(const std::filesystem::path& folder);
    const std::filesystem::path& certificate() const { return cert_; }
    // A key and certificate for the IP address `ip`: {certificate, key}.
    std::pair<std::filesystem::path, std::filesystem::path> issue(const std::string& ip) const;
    // A key and certificate for the host names `names` and the address `ip`
    // (one site answering for several hosts): {certificate, key}.
    std::pair<std::filesystem::path, std::filesystem::path> issue(const std::string& ip,
                                                                  const std::vector<std::string>& names) const;

private:
    std::filesystem::path folder_, cert_, key_;
};

struct FakeRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
    std::map<std::string, std::string> headers;              // names in lower case
    std::string body;                                         // as long as Content-Length says
    double at = 0;                                            // steady clock, seconds

    // The first value of a query item.
    std::optional<std::string> param(const std::string& name) const;
    std::optional<std::string> header(const std::string& lowerName) const;
};

struct FakeReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    double delay = 0;   // seconds before the answer
    bool hang = false;  // never answer
    // Sent byte for byte in place of a formed answer, then the connection
    // is closed (a reply that is not HTTP, or one without a length).
    std::optional<std::string> raw{};

    static FakeReply json(std::string body, int status = 200) {
        return {status, {{"Content-Type", "application/json"}}, std::move(body)};
    }
    static FakeReply withStatus(int status, std::vector<std::pair<std::string, std::string>> headers = {}) {
        return {status, std::move(headers), {}};
    }
};

class FakeService {
public:
    // The request and its number among the requests of its route (1-based).
    using Handler = std::function<FakeReply(const FakeRequest&, std::size_t n)>;

    // Plain HTTP, or TLS with a certificate `ca` issues for the address.
    explicit FakeService(const TestCA* ca = nullptr);
    // Plain HTTP on this address and port (a device's fixed place); throws
    // when it cannot listen there.
    FakeService(const std::string& ip, int port);
    // TLS on this address and port with a certificate `ca` issues for the
    // host names `names` (sites a hosts file sends here); throws when it
    // cannot listen there.
    FakeService(const TestCA& ca, const std::string& ip, int port, const std::vector<std::string>& names);
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // Exact paths; a path without a route answers 404.
    void route(const std::string& path, Handler handler);
    void route(const std::string& path, FakeReply reply);
    // Successive replies; the last one repeats.
    void script(const std::string& path, std::vector<FakeReply> replies);
    // Answers every path without a route of its own (n counts those requests).
    void fallback(Handler handler);

    const std::string& ip() const { return ip_; }
    int port() const { return port_; }
    // "http://127.0.0.x:port" (https with TLS).
    std::string origin() const;

    std::vector<FakeRequest> requests() const;
    std::size_t count() const;
    // Waits until at least `n` requests arrived; false after `seconds`.
    [[nodiscard]] bool waitForRequests(std::size_t n, double seconds = 30) const;

    void stop();

private:
    struct Tls;
    void loadCertificate(const std::pair<std::filesystem::path, std::filesystem::path>& issued);
    bool listenOn(const std::string& ip, int port);
    void acceptLoop();
    void serve(int fd);
    FakeReply answer(const FakeRequest& request);

    std::string ip_;
    int port_ = 0;
    int listenFd_ = -1;
    std::unique_ptr<Tls> tls_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::map<std::string, Handler> routes_;
    Handler fallback_;
    std::size_t fallbackCount_ = 0;
    std::map<std::string, std::size_t> routeCounts_;
    std::vector<FakeRequest> log_;
    std::vector<int> openFds_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace orlen::test
