#pragma once
// The peer of the route benchmarks: `python3 -m http.server` serving a folder
// on a free loopback port (its request log kept out of the figures), and the
// one-request-per-connection timing both sides are measured with.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/BenchStats.hpp"
#include "support/LoopbackGet.hpp"

namespace orlen::bench {

inline std::uint16_t freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// GET timings of one path, a connection each, and the last body's size.
struct GetTimes {
    std::vector<double> ms;
    std::size_t bytes = 0;
    void once(std::uint16_t port, const std::string& path, bool kept) {
        auto start = std::chrono::steady_clock::now();
        auto answer = test::rawGet(port, path);
        double took = elapsedMs(start, std::chrono::steady_clock::now());
        if (kept) ms.push_back(took);
        auto at = answer.find("\r\n\r\n");
        bytes = at == std::string::npos ? 0 : answer.size() - at - 4;
    }
};

class PythonStaticServer {
public:
    // Serves `folder`; returns once `probePath` answers (a ceiling of 10 s).
    PythonStaticServer(const std::filesystem::path& folder, const std::string& probePath) : port_(freeLoopbackPort()) {
        pid_ = ::fork();
        if (pid_ == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string port = std::to_string(port_);
            ::execlp("python3", "python3", "-m", "http.server", port.c_str(), "--bind", "127.0.0.1", "--directory",
                     folder.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 200 && test::rawGet(port_, probePath).empty(); ++i) ::usleep(50'000);
    }
    ~PythonStaticServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    PythonStaticServer(const PythonStaticServer&) = delete;
    PythonStaticServer& operator=(const PythonStaticServer&) = delete;

    std::uint16_t port() const { return port_; }

private:
    std::uint16_t port_;
    pid_t pid_ = -1;
};

}  // namespace orlen::bench
