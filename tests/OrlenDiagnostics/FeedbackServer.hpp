/*
 * Plays the service with one accepting thread and one worker thread per connection. Each worker
 * parses a single request, logs it, picks the reply by path, writes it and closes the connection.
 * The test thread scripts its routes, points the client at `base()`, then blocks in `waitFor` or
 * `waitForSent` until the workers have caught up. One mutex guards everything these threads share,
 * and one condition variable tells waiting tests and hanging workers of changes. A path with no
 * route is logged like the others and answered with 404.
 */
#pragma once
// The feedback service as the tests play it: a listener on 127.0.0.1 that
// answers "/report", "/screenshot" and "/rewards" as each test scripts them
// (a status and a body, or no answer at all until the server stops), and
// keeps every request whole: method, target, headers in order, body.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orlen::test {

class FeedbackServer {
public:
    struct Request {
        std::string method;
        std::string target;  // path and query as sent
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
        std::string body;

        // The first match wins when a header is repeated. Names are compared exactly, so
        // "Content-Type" finds nothing where "content-type" does.
        std::optional<std::string> header(const std::string& lowerName) const {
            for (const auto& [name, value] : headers)
                if (name == lowerName) return value;
            return std::nullopt;
        }
    };
    struct Reply {
        int status = 200;
        std::string body;
        bool hang = false;  // never answers
    };
    // The request and its number among its path's requests (from 1).
    using Handler = std::function<Reply(const Request&, std::size_t n)>;

    FeedbackServer() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0)
            std::abort();
        // The zeroed address asked for port 0, which lets the kernel pick a free port; this reads
        // back which one it chose.
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~FeedbackServer() {
        {
            // The flag changes under the mutex so that a hanging worker cannot test it, miss the
            // notification and then sleep for good.
            std::lock_guard lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
        }
        // Shutting the listener down wakes the blocked `accept4`, which closing alone would not
        // do. Once the acceptor is joined nothing adds to `workers_`, so the loop below needs no
        // lock. The descriptor is closed last, when no thread uses it.
        shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        for (auto& worker : workers_) worker.join();
        close(listener_);
    }
    FeedbackServer(const FeedbackServer&) = delete;
    FeedbackServer& operator=(const FeedbackServer&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void route(const std::string& path, Handler handler) {
        std::lock_guard lock(mutex_);
        // This replaces an earlier handler but leaves the path's request count alone: a script set
        // after two requests begins with its third reply, or its last if it has fewer.
        routes_[path] = std::move(handler);
    }
    void route(const std::string& path, Reply reply) {
        route(path, [reply](const Request&, std::size_t) { return reply; });
    }
    // Successive replies; the last one repeats.
    void script(const std::string& path, std::vector<Reply> replies) {
        // `replies` must not be empty. With three replies, request 1 takes index 0 and request 5
        // takes min(5, 3) - 1 = 2.
        route(path, [replies](const Request&, std::size_t n) { return replies[std::min(n, replies.size()) - 1]; });
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    // The bytes of each answer the client took before it closed, in the
    // order the answers ended (hanging ones are not counted).
    std::vector<std::size_t> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    // False means the time ran out. An answer counts here only after its connection was closed,
    // whereas `waitFor` counts a request as soon as it is logged, before its answer goes out.
    bool waitForSent(std::size_t n, double seconds = 30) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return sent_.size() >= n; });
    }
    bool waitFor(std::size_t n, double seconds = 30) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return log_.size() >= n; });
    }

private:
    void acceptLoop() {
        for (;;) {
            int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            std::lock_guard lock(mutex_);
            if (stopping_) {
                close(client);
                return;
            }
            // Finished threads stay in the list until the destructor joins them.
            workers_.emplace_back([this, client] { serve(client); });
        }
    }

    void serve(int client) {
        std::optional<Request> request = read(client);
        if (!request) {
            close(client);
            return;
        }
        Reply reply{404, {}, false};
        {
            std::lock_guard lock(mutex_);
            // Logging, numbering and choosing the reply share one lock, so the numbers follow the
            // log's order. The handler runs with the mutex held: calling `route`, `requests` or a
            // wait from inside it would deadlock.
            log_.push_back(*request);
            const std::size_t n = ++counts_[request->path];
            if (auto it = routes_.find(request->path); it != routes_.end()) reply = it->second(*request, n);
            changed_.notify_all();
        }
        if (reply.hang) {
            std::unique_lock lock(mutex_);
            // Each logged request and finished answer also notifies `changed_`, so the predicate
            // sends this worker back to sleep until the server really stops.
            changed_.wait(lock, [this] { return stopping_; });
            close(client);
            return;
        }
        std::string raw = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\nContent-Type: application/json\r\n" +
                          "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" +
                          reply.body;
        // The client may stop reading early (a reply over its cap).
        std::size_t at = 0;
        while (at < raw.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE
            // would end the test program. The total counts what the socket accepted, status line
            // and headers included.
            const ssize_t n = send(client, raw.data() + at, std::min<std::size_t>(raw.size() - at, 65'536), MSG_NOSIGNAL);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        close(client);
        std::lock_guard lock(mutex_);
        sent_.push_back(at);
        changed_.notify_all();
    }

    static std::optional<Request> read(int fd) {
        std::string bytes;
        char buffer[16384];
        std::size_t headEnd = std::string::npos, want = std::string::npos;
        // The full length is unknown until the head is complete. A head of 120 bytes with a
        // content length of 10 makes `want` 120 + 4 + 10 = 134.
        while (want == std::string::npos || bytes.size() < want) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
            // The search covers all bytes so far, since the blank line can be split between two
            // reads.
            if (headEnd == std::string::npos && (headEnd = bytes.find("\r\n\r\n")) != std::string::npos) {
                std::size_t body = 0;
                std::string lower = bytes.substr(0, headEnd);
                for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // Lowering the case keeps every offset, so a position in `lower` also holds in
                // `bytes`; 18 is the length of the text searched for. Without this header the body
                // counts as 0 bytes and reading stops after the head.
                if (auto at = lower.find("\r\ncontent-length: "); at != std::string::npos)
                    body = std::strtoul(bytes.c_str() + at + 18, nullptr, 10);
                want = headEnd + 4 + body;
            }
        }
        // A connection that ends before the blank line gives no request and is not logged; one
        // that ends inside the body still gives a request, with the part that arrived.
        if (headEnd == std::string::npos) return std::nullopt;
        Request request;
        std::string head = bytes.substr(0, headEnd);
        request.body = bytes.substr(headEnd + 4);
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const auto space = first.find(' ');
        request.method = first.substr(0, space);
        // For "GET /rewards?x=1 HTTP/1.1" the spaces are at 3 and 16, so the target is the 12
        // characters from 4 and the path becomes "/rewards". With no "?" the path is the whole
        // target.
        request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
        request.path = request.target.substr(0, request.target.find('?'));
        while (lineEnd != std::string::npos) {
            const std::size_t start = lineEnd + 2;
            // On the last header this finds nothing, which both takes the rest of the head as the
            // line and ends the loop.
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, colon);
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(value.begin());
            request.headers.emplace_back(std::move(name), std::move(value));
        }
        return request;
    }

    int listener_ = -1;
    int port_ = 0;
    // Mutable, so that the const readers and waits can lock it.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::map<std::string, Handler> routes_;
    // Requests to paths without a route are counted too.
    std::map<std::string, std::size_t> counts_;
    std::vector<Request> log_;
    std::vector<std::size_t> sent_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

}  // namespace orlen::test
