#pragma once
// A small HTTP server for page tests: the same fixture folders served on two
// loopback origins (127.0.0.1 and 127.0.0.2, each on its own free port), so a
// page can hold cross-origin frames. Files under the roots are served with
// byte ranges (media elements seek with them); "{{ORIGIN_A}}" and
// "{{ORIGIN_B}}" in HTML pages become the two origins. Routes added in code
// answer before the files.
#include <atomic>
#include <condition_variable>
#include <set>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orlen::webharness {

class FixtureServer {
public:
    explicit FixtureServer(std::vector<std::filesystem::path> roots);
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    // "http://127.0.0.1:<port>" and "http://127.0.0.2:<port>".
    std::string originA() const;
    std::string originB() const;
    std::string urlA(const std::string& path) const { return originA() + path; }
    std::string urlB(const std::string& path) const { return originB() + path; }

    // Serves `body` for `path` (no query) on both origins.
    void addRoute(const std::string& path, const std::string& contentType, const std::string& body);

    // Request paths seen so far, in arrival order.
    std::vector<std::string> requests() const;

private:
    struct Listener {
        int fd = -1;
        int port = 0;
        std::string host;
        std::thread thread;
    };
    struct Route {
        std::string contentType;
        std::string body;
    };

    void listen(Listener& l, const char* address);
    void acceptLoop(Listener& l);
    void serve(int fd);
    std::string substitute(std::string text) const;

    std::vector<std::filesystem::path> roots_;
    Listener a_, b_;
    int stopPipe_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::vector<std::string> requests_;
    std::condition_variable idle_;
    std::set<int> open_;  // connections being served
};

}  // namespace orlen::webharness
