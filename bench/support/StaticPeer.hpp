#pragma once
// The peers of the route benchmarks: `python3 -m http.server` and nginx serving
// a folder on a free loopback port (their request logs kept out of the
// figures), and the one-request-per-connection timing every side is measured
// with.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// nginx serving `folder` as one foreground process (no master, so it runs as
// the caller and reads what the caller can), with sendfile and no keep-alive,
// its files in `scratch`. `running()` is false when nginx is not installed
// or did not answer `probePath` within 10 s.
class NginxStaticServer {
public:
    NginxStaticServer(const std::filesystem::path& folder, const std::filesystem::path& scratch,
                      const std::string& probePath)
        : port_(freeLoopbackPort()) {
        if (std::system("command -v nginx >/dev/null 2>&1") != 0) return;
        std::filesystem::create_directories(scratch);
        const auto conf = scratch / "nginx.conf";
        std::ofstream(conf) << "worker_processes 1;\nmaster_process off;\ndaemon off;\n"
                            << "pid " << (scratch / "nginx.pid").string() << ";\n"
                            << "error_log " << (scratch / "error.log").string() << ";\n"
                            << "events { worker_connections 256; }\nhttp {\n  access_log off;\n  sendfile on;\n"
                            << "  keepalive_timeout 0;\n  default_type application/octet-stream;\n"
                            << "  client_body_temp_path " << (scratch / "body").string() << ";\n"
                            << "  proxy_temp_path " << (scratch / "proxy").string() << ";\n"
                            << "  fastcgi_temp_path " << (scratch / "fastcgi").string() << ";\n"
                            << "  uwsgi_temp_path " << (scratch / "uwsgi").string() << ";\n"
                            << "  scgi_temp_path " << (scratch / "scgi").string() << ";\n"
                            << "  server { listen 127.0.0.1:" << port_ << "; root " << folder.string() << "; }\n}\n";
        pid_ = ::fork();
        if (pid_ == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("nginx", "nginx", "-c", conf.c_str(), "-p", scratch.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 200 && !running_; ++i) {
            running_ = !test::rawGet(port_, probePath).empty();
            if (!running_) ::usleep(50'000);
        }
    }
    ~NginxStaticServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    NginxStaticServer(const NginxStaticServer&) = delete;
    NginxStaticServer& operator=(const NginxStaticServer&) = delete;

    bool running() const { return running_; }
    std::uint16_t port() const { return port_; }

private:
    std::uint16_t port_;
    pid_t pid_ = -1;
    bool running_ = false;
};

}  // namespace orlen::bench
