#pragma once
// A listener on 127.0.0.1 that keeps the exact bytes of every request (head
// and body, one request per connection) and answers each with a fixed reply,
// or with the reply a script gives for the request's number (from 1), which
// may be held back until the test releases it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orlen::test {

class RecordingListener {
public:
    struct Reply {
        std::string raw;    // the bytes sent before the connection closes
        bool hold = false;  // sent only once `release` was called
    };
    using Script = std::function<Reply(std::size_t n)>;

    // `reply` is the raw HTTP answer; "{port}" in it becomes the port.
    explicit RecordingListener(std::string reply) : RecordingListener(Script{}, std::move(reply)) {}
    explicit RecordingListener(Script script) : RecordingListener(std::move(script), std::string()) {}

private:
    RecordingListener(Script script, std::string reply) : script_(std::move(script)), reply_(std::move(reply)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0)
            std::abort();
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        for (auto at = reply_.find("{port}"); at != std::string::npos; at = reply_.find("{port}"))
            reply_.replace(at, 6, std::to_string(port));
        thread_ = std::thread([this] { serve(); });
    }

public:
    ~RecordingListener() {
        release();
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    RecordingListener(const RecordingListener&) = delete;
    RecordingListener& operator=(const RecordingListener&) = delete;

    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    bool waitFor(std::size_t n, double seconds = 30) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return requests_.size() >= n; });
    }

    // Lets every held reply go, now and from now on.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    // Lets the reply held now (or the next one held) go, and no other.
    void releaseOne() {
        std::lock_guard lock(mutex_);
        ++releasedOnce_;
        changed_.notify_all();
    }

    int port = 0;

private:
    void serve() {
        for (;;) {
            int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            std::string bytes = readRequest(client);
            Reply reply{reply_, false};
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(std::move(bytes));
                changed_.notify_all();
                if (script_) reply = script_(requests_.size());
            }
            if (reply.hold) {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return released_ || releasedOnce_ > 0; });
                if (!released_) --releasedOnce_;
            }
            (void)!write(client, reply.raw.data(), reply.raw.size());
            close(client);
        }
    }
    static std::string readRequest(int fd) {
        std::string bytes;
        char buffer[4096];
        std::size_t want = std::string::npos;
        while (want == std::string::npos || bytes.size() < want) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
            auto end = bytes.find("\r\n\r\n");
            if (want == std::string::npos && end != std::string::npos) {
                std::size_t body = 0;
                auto at = bytes.find("\r\nContent-Length: ");
                if (at != std::string::npos && at < end) body = std::strtoul(bytes.c_str() + at + 18, nullptr, 10);
                want = end + 4 + body;
            }
        }
        return bytes;
    }

    Script script_;
    std::string reply_;
    bool released_ = false;
    std::size_t releasedOnce_ = 0;
    int listener_ = -1;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace orlen::test
