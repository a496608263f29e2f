#pragma once
// A loopback HTTP server that answers one request's headers for a large video
// and then sends nothing until it is let go (or destroyed): a stream that
// stalls after it has begun, for teardown tests and benchmarks.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace orlen::test {

class StallingServer {
public:
    StallingServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 4);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            int client = accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            char buffer[4096];
            (void)!read(client, buffer, sizeof buffer);
            const std::string head =
                "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 100000000\r\n\r\n";
            (void)!write(client, head.data(), head.size());
            served = true;
            std::unique_lock lock(mutex_);
            letGo_.wait(lock, [this] { return released_; });
            close(client);
        });
    }
    ~StallingServer() {
        release();
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    StallingServer(const StallingServer&) = delete;
    StallingServer& operator=(const StallingServer&) = delete;

    // Ends the stalled answer by closing its connection.
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        letGo_.notify_all();
    }
    std::string url(const std::string& id) const {
        return "http://127.0.0.1:" + std::to_string(port) + "/stream/" + id;
    }

    std::uint16_t port = 0;
    // Set once the headers have gone out.
    std::atomic<bool> served{false};

private:
    int listener_ = -1;
    std::mutex mutex_;
    std::condition_variable letGo_;
    bool released_ = false;
    std::thread thread_;
};

}  // namespace orlen::test
