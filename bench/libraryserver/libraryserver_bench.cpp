// bench_libraryserver: the library server's side of bench/libraryserver/run.
//   prepare DIR DB          5,000 small media files in DIR and a 4 GiB sparse
//                           "big.mkv", all indexed into DB
//   serve DIR DB PORTFILE   the server on 127.0.0.1 (port written to PORTFILE)
//                           until SIGTERM
//   ranges PORT TARGET COUNT CLIENTS SIZE FILESIZE
//                           COUNT random ranges of SIZE bytes from CLIENTS
//                           clients, a connection each; prints requests/s
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <pthread.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "MediaServe/MeshNode.hpp"

using namespace orlen;
namespace fs = std::filesystem;

// Three separate runs share this program: one builds a media folder and its index, one serves that
// folder on a port the system picks, and one loads the server and measures it. The index from the
// first run is what the second opens, and the port file from the second gives the third its port.
// The load run works only through HTTP, with a new connection for each request.
static int prepare(const fs::path& dir, const fs::path& db) {
    fs::create_directories(dir);
    auto store = LibraryStore::open(db);
    if (!store) return 1;
    std::vector<MediaItem> items;
    for (int i = 0; i < 4999; ++i) {
        // Fifty episodes to a show: i = 4998, the last, gives "Show 99 S01E49". With big.mkv that
        // makes 5,000 entries.
        auto p = dir / ("Show " + std::to_string(i / 50) + " S01E" + std::to_string(i % 50 + 1) + ".mkv");
        std::ofstream(p) << "x";
        items.push_back(MediaItem{p.string(), MediaKind::video, 1, 0});
    }
    auto big = dir / "big.mkv";
    { std::ofstream f(big); }
    // Extending the empty file sets its length without writing any data. The 64-bit operand
    // matters, since 4 << 30 does not fit in an int.
    fs::resize_file(big, std::uint64_t{4} << 30);
    items.push_back(MediaItem{big.string(), MediaKind::video, std::int64_t{4} << 30, 0});
    return (*store)->upsertAll(items) ? 0 : 1;
}

static int serve(const fs::path& dir, const fs::path& db, const fs::path& portFile) {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // Blocked before the node starts, so threads created from here on inherit the mask and a stop
    // signal stays pending until sigwait takes it.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    auto store = LibraryStore::open(db);
    if (!store) return 1;
    MeshNode node(**store, "bench", dir, std::make_shared<MeshRoutes>(), std::make_shared<MeshStreamClock>(Clock::system()));
    node.servedRoots = {dir.string()};
    if (!node.start(0, true, false) || node.port() == 0) return 1;
    // Written only once the node has a port, so a number in this file is one already bound.
    std::ofstream(portFile) << node.port() << "\n";
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}

static bool oneRange(std::uint16_t port, const std::string& target, std::int64_t first, std::int64_t size) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    // Range ends are inclusive: first 100 and size 50 ask for bytes=100-149. "Connection: close"
    // lets the read loop below end when the server closes.
    std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nRange: bytes=" +
                          std::to_string(first) + "-" + std::to_string(first + size - 1) + "\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::vector<char> buffer(1 << 16);
    std::int64_t total = 0;
    while (true) {
        ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        total += n;
    }
    ::close(fd);
    // The total includes the response header, so a full body always exceeds size.
    return total > size;
}

static int ranges(std::uint16_t port, const std::string& target, int count, int clients, std::int64_t size,
                  std::int64_t fileSize) {
    std::atomic<int> next{0}, ok{0};
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // c is copied because the loop changes it while threads run; the rest outlives them
        // through the joins below.
        threads.emplace_back([&, c] {
            std::mt19937_64 random(static_cast<std::uint64_t>(c) * 7919 + 1);
            while (next.fetch_add(1) < count) {
                // Needs fileSize greater than size, or the modulus is zero. The fixed seeds repeat
                // each client's sequence of offsets.
                std::int64_t first = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(fileSize - size));
                ok += oneRange(port, target, first, size);
            }
        });
    }
    for (auto& t : threads) t.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The rate counts failed requests too; the second figure is how many succeeded.
    std::printf("%.1f %d\n", count / seconds, ok.load());
    return 0;
}

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 3 && a[0] == "prepare") return prepare(a[1], a[2]);
    if (a.size() == 4 && a[0] == "serve") return serve(a[1], a[2], a[3]);
    if (a.size() == 7 && a[0] == "ranges")
        return ranges(static_cast<std::uint16_t>(std::stoi(a[1])), a[2], std::stoi(a[3]), std::stoi(a[4]),
                      std::stoll(a[5]), std::stoll(a[6]));
    std::fprintf(stderr, "usage: see the comment at the top\n");
    return 2;
}
