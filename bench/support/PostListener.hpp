/*
 * A single thread takes connections one at a time, so arrivals are numbered in the order they are
 * accepted. It shares the list of arrival times with waiting callers under one mutex, and a
 * condition variable wakes them after each addition. The constructor returns with the port already
 * listening, so a client may connect at once.
 */
#pragma once
// A listener on 127.0.0.1 for the benchmarks that post: it reads each request
// whole (its head and the body its Content-Length names), notes when it had
// arrived, answers with a fixed raw reply and closes the connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orlen::bench {

class PostListener {
public:
    using Steady = std::chrono::steady_clock;

    explicit PostListener(std::string reply) : reply_(std::move(reply)) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero here, so the kernel picks a free one; getsockname reads it back
        // below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 16) != 0) std::abort();
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // Started last: the thread uses the socket and the reply, which must be set by then.
        thread_ = std::thread([this] { serve(); });
    }
    ~PostListener() {
        // Wakes the thread out of accept4, which then fails and ends the loop. The descriptor is
        // closed only after the join, so its number cannot be reused while the thread still holds
        // it.
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }
    PostListener(const PostListener&) = delete;
    PostListener& operator=(const PostListener&) = delete;

    // The arrival of request number `n` (from 1).
    Steady::time_point waitFor(std::size_t n) {
        std::unique_lock lock(mutex_);
        // Returns at once when that request has already been noted.
        changed_.wait(lock, [&] { return arrivals_.size() >= n; });
        return arrivals_[n - 1];
    }
    int port = 0;

private:
    void serve() {
        for (;;) {
            int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            std::string bytes;
            char buffer[8192];
            // npos means the head's end has not been seen yet, so the total is unknown.
            std::size_t want = std::string::npos;
            while (want == std::string::npos || bytes.size() < want) {
                ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                bytes.append(buffer, static_cast<std::size_t>(n));
                auto end = bytes.find("\r\n\r\n");
                if (want == std::string::npos && end != std::string::npos) {
                    std::size_t body = 0;
                    // Only a match before the head's end counts, not one in the body. Both
                    // spellings are 18 characters long, line break and space included.
                    for (const char* key : {"\r\nContent-Length: ", "\r\ncontent-length: "})
                        if (auto at = bytes.find(key); at != std::string::npos && at < end)
                            body = std::strtoul(bytes.c_str() + at + 18, nullptr, 10);
                    // With the blank line found at 100 and a length of 20, reading goes on to 124
                    // bytes.
                    want = end + 4 + body;
                }
            }
            // Taken before the reply, so writing it is not in the figure.
            const auto at = Steady::now();
            (void)!write(client, reply_.data(), reply_.size());
            close(client);
            std::lock_guard lock(mutex_);
            arrivals_.push_back(at);
            changed_.notify_all();
        }
    }

    std::string reply_;
    int fd_ = -1;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Steady::time_point> arrivals_;
    std::thread thread_;
};

}  // namespace orlen::bench
