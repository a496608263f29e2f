/*
 * Serves HTTP fixtures on two loopback origins, from routes set in memory and from files under the
 * given roots. Each origin has its own accepting thread, which hands every connection to a
 * detached thread that reads one request, answers it and closes the socket. The routes, the
 * request log and the set of open connections are shared by these threads under mutex_. A pipe
 * wakes the threads that are polling when the server is destroyed, and the destructor returns only
 * once the last connection is gone.
 */
#include "webharness/FixtureServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace orlen::webharness {

namespace {

// The match is case-sensitive: "a.HTML" goes out as application/octet-stream.
std::string contentTypeOf(const std::filesystem::path& p) {
    const std::string ext = p.extension().string();
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js") return "text/javascript; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".webm") return "video/webm";
    if (ext == ".json") return "application/json";
    return "application/octet-stream";
}

bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a peer that has closed into an error return; without it SIGPIPE could
        // end the whole test process. A send may take only part of the data, hence the loop.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// "bytes=a-b", "bytes=a-" or "bytes=-n" against a body of `size` bytes.
std::optional<std::pair<std::size_t, std::size_t>> parseRange(const std::string& value, std::size_t size) {
    // An empty body has no last byte, and size - 1 below would wrap around. Each nullopt from here
    // becomes a 416 in serve, including the one for a list of several ranges.
    if (value.rfind("bytes=", 0) != 0 || size == 0) return std::nullopt;
    std::string bounds = value.substr(6);
    auto dash = bounds.find('-');
    if (dash == std::string::npos || bounds.find(',') != std::string::npos) return std::nullopt;
    // stoull throws on an empty or oversized number, so "bytes=-" ends in the catch.
    try {
        std::string first = bounds.substr(0, dash), last = bounds.substr(dash + 1);
        if (first.empty()) {
            std::size_t n = std::stoull(last);
            if (n == 0) return std::nullopt;
            // A suffix longer than the body means all of it. With 1000 bytes, "bytes=-200" gives
            // 800 to 999 and "bytes=-5000" gives 0 to 999.
            n = std::min(n, size);
            return std::make_pair(size - n, size - 1);
        }
        std::size_t from = std::stoull(first);
        // Both ends are inclusive, and a last byte past the end is clamped: of 1000 bytes, "900-"
        // and "900-5000" both give 900 to 999.
        std::size_t to = last.empty() ? size - 1 : std::min<std::size_t>(std::stoull(last), size - 1);
        if (from > to || from >= size) return std::nullopt;
        return std::make_pair(from, to);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// Both sockets listen before either thread starts, so both ports are settled by the time a request
// is handled and originA and originB can read them without the lock.
FixtureServer::FixtureServer(std::vector<std::filesystem::path> roots) : roots_(std::move(roots)) {
    if (::pipe(stopPipe_) != 0) throw std::runtime_error("fixture server: pipe failed");
    listen(a_, "127.0.0.1");
    listen(b_, "127.0.0.2");
    a_.thread = std::thread([this] { acceptLoop(a_); });
    b_.thread = std::thread([this] { acceptLoop(b_); });
}

FixtureServer::~FixtureServer() {
    stopping_ = true;
    // The byte is never read back, so the pipe stays readable and this single write wakes both
    // accept loops and every connection still waiting for its request.
    char c = 'x';
    (void)!::write(stopPipe_[1], &c, 1);
    // The accept loops end first: after the joins nothing more can be added to open_, and the wait
    // below can finish.
    if (a_.thread.joinable()) a_.thread.join();
    if (b_.thread.joinable()) b_.thread.join();
    {
        // Unblock connections stuck in a send to a reader that stopped reading.
        std::unique_lock lock(mutex_);
        // Only shut down here; the thread serving the connection closes the descriptor itself.
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        idle_.wait(lock, [this] { return open_.empty(); });
    }
    for (int fd : {a_.fd, b_.fd, stopPipe_[0], stopPipe_[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

void FixtureServer::listen(Listener& l, const char* address) {
    l.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (l.fd < 0) throw std::runtime_error("fixture server: socket failed");
    int one = 1;
    ::setsockopt(l.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    addr.sin_port = 0;
    if (::inet_pton(AF_INET, address, &addr.sin_addr) != 1 ||
        ::bind(l.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(l.fd, 64) != 0) {
        throw std::runtime_error(std::string("fixture server: cannot listen on ") + address + ": " +
                                 std::strerror(errno));
    }
    socklen_t len = sizeof addr;
    ::getsockname(l.fd, reinterpret_cast<sockaddr*>(&addr), &len);
    l.port = ntohs(addr.sin_port);
    l.host = address;
}

std::string FixtureServer::originA() const { return "http://127.0.0.1:" + std::to_string(a_.port); }
std::string FixtureServer::originB() const { return "http://127.0.0.2:" + std::to_string(b_.port); }

// A second call with the same path replaces the earlier answer, also while the server is running.
void FixtureServer::addRoute(const std::string& path, const std::string& contentType, const std::string& body) {
    std::lock_guard lock(mutex_);
    routes_[path] = Route{contentType, body};
}

std::vector<std::string> FixtureServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FixtureServer::acceptLoop(Listener& l) {
    while (!stopping_) {
        // Poll watches the stop pipe beside the listener, because a thread blocked in accept would
        // not notice stopping_.
        pollfd fds[2] = {{l.fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(l.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // A send that makes no progress for 20 seconds fails, and sendAll then gives up on that
        // reader.
        timeval sendLimit{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
        {
            std::lock_guard lock(mutex_);
            // Entered before the thread starts, so the destructor cannot miss a connection whose
            // thread has not run yet.
            open_.insert(fd);
        }
        std::thread([this, fd] {
            serve(fd);
            std::lock_guard lock(mutex_);
            // Erasing and closing happen under one lock: a new connection may get the same
            // descriptor number as soon as it is closed, and must not find the old entry or lose
            // its own.
            open_.erase(fd);
            ::close(fd);
            // Notified with the lock still held, so the destructor cannot leave its wait and
            // destroy idle_ during this call.
            idle_.notify_all();
        }).detach();
    }
}

std::string FixtureServer::substitute(std::string text) const {
    const std::pair<std::string, std::string> marks[] = {{"{{ORIGIN_A}}", originA()}, {"{{ORIGIN_B}}", originB()}};
    for (const auto& [mark, value] : marks) {
        // The search resumes behind the inserted origin, so replaced text is not scanned again.
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
            text.replace(at, mark.size(), value);
        }
    }
    return text;
}

void FixtureServer::serve(int fd) {
    // One request per connection; the answer closes it.
    std::string head;
    char buffer[4096];
    // The head may arrive in several pieces; reading stops at the blank line or once 64 KiB have
    // been gathered.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd p{fd, POLLIN, 0};
        pollfd s{stopPipe_[0], POLLIN, 0};
        pollfd both[2] = {p, s};
        // Ten seconds without data, or the stop pipe, ends the connection without an answer. The
        // limit starts anew with each read.
        if (::poll(both, 2, 10000) <= 0 || both[1].revents) return;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    std::istringstream lines(head);
    std::string method, target, version;
    lines >> method >> target >> version;
    std::string range;
    for (std::string line; std::getline(lines, line);) {
        // Header names are compared without regard to case; if the header is repeated, the last
        // one counts.
        if (line.size() > 6 && strncasecmp(line.c_str(), "range:", 6) == 0) {
            range = line.substr(6);
            range.erase(0, range.find_first_not_of(' '));
            while (!range.empty() && (range.back() == '\r' || range.back() == ' ')) range.pop_back();
        }
    }
    // The query is dropped before logging and lookup: "/a.html?x=1" becomes "/a.html". Paths that
    // end in 404 or 405 are logged too.
    std::string path = target.substr(0, target.find('?'));
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(path);
    }

    int status = 404;
    std::string type = "text/plain; charset=utf-8";
    std::string body = "not found\n";
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        if (auto it = routes_.find(path); it != routes_.end()) {
            status = 200;
            type = it->second.contentType;
            body = it->second.body;
            found = true;
        }
    }
    if (!found && path.size() > 1 && path[0] == '/' && path.find("..") == std::string::npos &&
        path.find('\\') == std::string::npos) {
        // Roots are tried in order and the first one holding the file wins; a route for the same
        // path has already been preferred over all of them.
        for (const auto& root : roots_) {
            std::filesystem::path file = root / path.substr(1);
            std::error_code ec;
            if (!std::filesystem::is_regular_file(file, ec)) continue;
            std::ifstream in(file, std::ios::binary);
            std::ostringstream all;
            all << in.rdbuf();
            status = 200;
            type = contentTypeOf(file);
            body = all.str();
            // Only HTML files get the origins filled in; route bodies go out as given. Ranges and
            // lengths are computed from the text after this step.
            if (file.extension() == ".html") body = substitute(body);
            break;
        }
    }
    // Checked after the lookup, so another method gets 405 whether or not the path exists.
    if (method != "GET" && method != "HEAD") {
        status = 405;
        body = "only GET\n";
    }

    std::string extra;
    std::string payload = body;
    if (status == 200) {
        extra += "Accept-Ranges: bytes\r\n";
        if (!range.empty()) {
            if (auto r = parseRange(range, body.size())) {
                status = 206;
                // "bytes=0-99" of a 1000-byte body sends 100 bytes with "Content-Range: bytes
                // 0-99/1000".
                payload = body.substr(r->first, r->second - r->first + 1);
                extra += "Content-Range: bytes " + std::to_string(r->first) + "-" + std::to_string(r->second) +
                         "/" + std::to_string(body.size()) + "\r\n";
            } else {
                status = 416;
                payload.clear();
                // Assigned rather than appended, which drops the Accept-Ranges line from a 416.
                extra = "Content-Range: bytes */" + std::to_string(body.size()) + "\r\n";
            }
        }
    }
    const char* reason = status == 200 ? "OK" : status == 206 ? "Partial Content" : status == 404 ? "Not Found"
                       : status == 405 ? "Method Not Allowed" : "Range Not Satisfiable";
    std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
                           "\r\nContent-Length: " + std::to_string(payload.size()) +
                           "\r\nCache-Control: no-store\r\nConnection: close\r\n" + extra + "\r\n";
    // HEAD gets the same headers as GET, including the length of the payload left out here.
    if (method != "HEAD") response += payload;
    sendAll(fd, response.data(), response.size());
    ::shutdown(fd, SHUT_WR);
}

}  // namespace orlen::webharness
