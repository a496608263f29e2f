// The library server over TCP on 127.0.0.1 (and 127.0.0.2 as a second peer),
// with raw clients that control how requests arrive.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "MediaServe/MeshNode.hpp"
#include "MediaServe/MeshWire.hpp"
#include "Platform/Clock.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

namespace fs = std::filesystem;

int connectTo(std::uint16_t port, const char* from = nullptr) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Everything until the server closes (or 30 s pass).
std::string readAll(int fd, std::size_t* counted = nullptr) {
    std::string out;
    char buffer[1 << 16];
    std::size_t total = 0;
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0) break;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
        if (!counted || out.size() < 4096) out.append(buffer, static_cast<std::size_t>(n));
    }
    if (counted) *counted = total;
    return out;
}

struct Reply {
    int status = 0;
    std::string head;
    std::string body;
};

Reply parseReply(const std::string& raw) {
    Reply r;
    auto end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return r;
    r.head = raw.substr(0, end + 4);
    r.body = raw.substr(end + 4);
    r.status = std::atoi(raw.c_str() + 9);
    return r;
}

Reply roundTrip(std::uint16_t port, const std::string& request, const char* from = nullptr) {
    int fd = connectTo(port, from);
    if (fd < 0) return {};
    sendAll(fd, request);
    auto raw = readAll(fd);
    ::close(fd);
    return parseReply(raw);
}

Reply get(std::uint16_t port, const std::string& target, const std::string& extra = "") {
    return roundTrip(port, "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n");
}

class Server : public ::testing::Test {
protected:
    void SetUp() override {
        folder = test::freshFolder("mesh");
        media = folder / "media";
        art = folder / "art";
        fs::create_directories(media / "Show" / "Season 1");
        fs::create_directories(art);
        std::string thousand;
        for (int i = 0; i < 1000; ++i) thousand += static_cast<char>('a' + i % 26);
        write(media / "film.mkv", thousand);
        write(media / "Show" / "Season 1" / "Show - S01E02 - Pilot.mkv", "episode");
        write(media / "empty.mp4", "");
        write(art / "poster.png", "PNGDATA");
        write(folder / "outside" / "secret.mkv", "secret");
        write(folder / "outside.png", "secret art");
        auto opened = LibraryStore::open(folder / "library.sqlite");
        ASSERT_TRUE(opened);
        store = std::move(*opened);
        for (auto p : {media / "film.mkv", media / "Show" / "Season 1" / "Show - S01E02 - Pilot.mkv", media / "empty.mp4",
                       folder / "outside" / "secret.mkv"})
            ASSERT_TRUE(store->upsert(MediaItem{p.string(), MediaKind::video, static_cast<std::int64_t>(fs::file_size(p)), 0}));
        ASSERT_TRUE(store->setArtwork((media / "film.mkv").string(), (art / "poster.png").string(), std::nullopt));
        ASSERT_TRUE(store->setArtwork((media / "empty.mp4").string(), (folder / "outside.png").string(), std::nullopt));
        routes->add("/upnext.ics", [] { return MeshRoutes::Reply{"BEGIN:VCALENDAR", "text/calendar"}; });
    }
    void TearDown() override {
        node.reset();
        fs::remove_all(folder);
    }
    static void write(const fs::path& p, std::string_view bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::uint16_t startNode(MeshLimits limits = {}) {
        node = std::make_unique<MeshNode>(*store, "Test Library", art, routes, streams, limits);
        node->servedRoots = {media.string()};
        EXPECT_TRUE(node->start(0, true, false));
        EXPECT_NE(node->port(), 0);
        return node->port();
    }
    std::string id(const fs::path& p) { return MeshWire::itemId(p.string()); }
    // A connection that asked for `film` (with `extra` head lines) and whose
    // reply has begun: the sockets then hold a few MiB of it while nothing is
    // read. -1 when the reply did not begin.
    int streamBegun(std::uint16_t port, const fs::path& film, const std::string& extra = "") {
        int fd = connectTo(port);
        if (fd < 0) return -1;
        sendAll(fd, "GET /stream/" + id(film) + " HTTP/1.1\r\n" + extra + "\r\n");
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 30000) == 1) return fd;
        ::close(fd);
        return -1;
    }
    // A sparse "big.mkv" of `size` bytes in the library.
    fs::path bigFilm(std::uint64_t size) {
        auto big = media / "big.mkv";
        {
            std::ofstream f(big, std::ios::binary);
        }
        fs::resize_file(big, size);
        EXPECT_TRUE(store->upsert(MediaItem{big.string(), MediaKind::video, static_cast<std::int64_t>(size), 0}));
        return big;
    }

    fs::path folder, media, art;
    std::unique_ptr<LibraryStore> store;
    std::shared_ptr<MeshRoutes> routes = std::make_shared<MeshRoutes>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<MeshStreamClock> streams = std::make_shared<MeshStreamClock>(clock);
    std::unique_ptr<MeshNode> node;
};

TEST_F(Server, RoutesByTheWholeTargetAndAddedRoutesByTheShortPath) {
    auto port = startNode();
    struct Case {
        std::string request;
        int status;
        std::string body;
    } cases[] = {
        {"GET /upnext.ics?x=1 HTTP/1.1\r\n\r\n", 200, "BEGIN:VCALENDAR"},
        {"GET /library?x=1 HTTP/1.1\r\n\r\n", 404, "no such route"},
        {"GET /library/ HTTP/1.1\r\n\r\n", 404, "no such route"},
        {"GET /stream/" + id(media / "film.mkv") + "?x=1 HTTP/1.1\r\n\r\n", 404, "not in this library"},
        {"GET /art/" + id(media / "film.mkv") + "?x=1 HTTP/1.1\r\n\r\n", 404, "no artwork"},
        {"GET\r\n\r\n", 400, "bad request"},
        {"\r\n", 400, "bad request"},
        {"GET /nowhere HTTP/1.1\r\n\r\n", 404, "no such route"},
    };
    for (const auto& c : cases) {
        auto r = roundTrip(port, c.request);
        EXPECT_EQ(r.status, c.status) << c.request;
        EXPECT_EQ(r.body, c.body) << c.request;
    }
    auto head = roundTrip(port, "HEAD  /library HTTP/1.1\r\n\r\n");
    auto post = roundTrip(port, "POST /library HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, post.body);
    EXPECT_EQ(head.head, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(head.body.size()) + "\r\nConnection: close\r\n\r\n");
    auto listing = MeshWire::decode(head.body);
    ASSERT_TRUE(listing);
    // The row outside the served roots is not published.
    ASSERT_EQ(listing->size(), 3u);
    EXPECT_EQ((*listing)[0].series, "Show");
    EXPECT_EQ((*listing)[0].episodeTitle, "Pilot");

    routes->add("/library", [] { return MeshRoutes::Reply{"mine", "text/plain"}; });
    EXPECT_EQ(get(port, "/library").body, "mine");
}

TEST_F(Server, ARouteReplyArrivesWholeAtEverySize) {
    auto port = startNode();
    // Within the socket's first buffer; past the size given room; past what
    // the system lets a socket hold (net.core.wmem_max, 4 MiB here), whose
    // rest leaves from the loop.
    for (std::size_t size : {15u, 200u * 1024, 3u << 20, 12u << 20}) {
        SCOPED_TRACE(size);
        std::string body(size, '\0');
        for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
        routes->add("/big", [body] { return MeshRoutes::Reply{body, "text/plain"}; });
        auto r = get(port, "/big");
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body.size(), size);
        EXPECT_TRUE(r.body == body);

        // The same as bytes the route's owner holds (sent from a copy made at
        // the first request, a pipe's where it fits in one), asked twice, then
        // replaced by other bytes of the same size, which the next request gets.
        auto held = std::make_shared<std::shared_ptr<const std::string>>(std::make_shared<const std::string>(body));
        routes->add("/held", [held] { return MeshRoutes::Reply{{}, "text/calendar", *held}; });
        for (int i = 0; i < 2; ++i) {
            auto h = get(port, "/held");
            EXPECT_EQ(h.status, 200);
            EXPECT_NE(h.head.find("Content-Type: text/calendar\r\nContent-Length: " + std::to_string(size) + "\r\n"),
                      std::string::npos)
                << h.head;
            EXPECT_TRUE(h.body == body) << i;
        }
        std::string other = body;
        std::reverse(other.begin(), other.end());
        *held = std::make_shared<const std::string>(other);
        EXPECT_TRUE(get(port, "/held").body == other);
    }
}

TEST_F(Server, StreamsRangesAndStampsTheStreamClock) {
    auto port = startNode();
    std::string film = "/stream/" + id(media / "film.mkv");
    EXPECT_FALSE(streams->secondsSinceLastStream());
    EXPECT_EQ(get(port, "/stream/unknown").status, 404);
    EXPECT_FALSE(streams->secondsSinceLastStream());

    auto whole = get(port, film);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.size(), 1000u);
    EXPECT_EQ(whole.head.find("Accept-Ranges"), std::string::npos);
    EXPECT_NE(whole.head.find("Content-Type: video/x-matroska\r\n"), std::string::npos);
    ASSERT_TRUE(streams->secondsSinceLastStream());
    clock->advance(7);
    EXPECT_DOUBLE_EQ(*streams->secondsSinceLastStream(), 7);

    auto part = get(port, film, "range: bytes=100-199\r\n");
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, whole.body.substr(100, 100));
    EXPECT_NE(part.head.find("Content-Range: bytes 100-199/1000\r\nAccept-Ranges: bytes\r\n"), std::string::npos);
    auto suffix = get(port, film, "Range: bytes=-500\r\n");
    EXPECT_EQ(suffix.body, whole.body.substr(500));
    auto refused = get(port, film, "Range: bytes=500-100\r\n");
    EXPECT_EQ(refused.status, 416);
    EXPECT_EQ(refused.body, "range not satisfiable");
    EXPECT_DOUBLE_EQ(*streams->secondsSinceLastStream(), 0);
    auto empty = get(port, "/stream/" + id(media / "empty.mp4"));
    EXPECT_EQ(empty.status, 200);
    EXPECT_NE(empty.head.find("Content-Length: 0\r\n"), std::string::npos);

    // A Range line in a second segment, and even the request line split, are
    // read to the blank line.
    int fd = connectTo(port);
    sendAll(fd, "GET /stream/" + id(media / "film.mkv").substr(0, 3));
    sendAll(fd, id(media / "film.mkv").substr(3) + " HTTP/1.1\r\nHost: x\r\n");
    sendAll(fd, "Range: bytes=0-9\r\n\r\n");
    auto split = parseReply(readAll(fd));
    ::close(fd);
    EXPECT_EQ(split.status, 206);
    EXPECT_EQ(split.body, whole.body.substr(0, 10));
}

TEST_F(Server, ServesOnlyRegularFilesUnderServedRootsAndTheArtworkFolder) {
    auto port = startNode();
    auto poster = get(port, "/art/" + id(media / "film.mkv"));
    EXPECT_EQ(poster.status, 200);
    EXPECT_EQ(poster.body, "PNGDATA");
    EXPECT_NE(poster.head.find("image/jpeg"), std::string::npos);
    EXPECT_EQ(get(port, "/art/" + id(media / "empty.mp4")).body, "no artwork");  // outside the artwork folder
    EXPECT_EQ(get(port, "/art/" + id(media / "Show" / "Season 1" / "Show - S01E02 - Pilot.mkv")).body, "no artwork");
    EXPECT_EQ(get(port, "/stream/" + id(folder / "outside" / "secret.mkv")).body, "not in this library");

    // The film swapped for a link out of the roots; a folder in the place of
    // the episode; a served root that links elsewhere still serves. Each was
    // served just before, so the server may still hold it open.
    EXPECT_EQ(get(port, "/stream/" + id(media / "film.mkv")).status, 200);
    EXPECT_EQ(get(port, "/stream/" + id(media / "Show" / "Season 1" / "Show - S01E02 - Pilot.mkv")).status, 200);
    fs::remove(media / "film.mkv");
    fs::create_symlink(folder / "outside" / "secret.mkv", media / "film.mkv");
    EXPECT_EQ(get(port, "/stream/" + id(media / "film.mkv")).status, 404);
    fs::remove(media / "film.mkv");
    fs::create_directory(media / "film.mkv");
    EXPECT_EQ(get(port, "/stream/" + id(media / "film.mkv")).status, 404);
    fs::remove(media / "Show" / "Season 1" / "Show - S01E02 - Pilot.mkv");
    fs::create_symlink(media / "empty.mp4", media / "Show" / "Season 1" / "Show - S01E02 - Pilot.mkv");
    EXPECT_EQ(get(port, "/stream/" + id(media / "Show" / "Season 1" / "Show - S01E02 - Pilot.mkv")).status, 404);
}

TEST_F(Server, ARemovedRootIsNeitherListedNorServed) {
    node = std::make_unique<MeshNode>(*store, "Test Library", art, routes, streams);
    node->servedRoots = {(folder / "outside").string()};
    ASSERT_TRUE(node->start(0, true, false));
    auto listing = MeshWire::decode(get(node->port(), "/library").body);
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->size(), 1u);
    EXPECT_EQ((*listing)[0].id, id(folder / "outside" / "secret.mkv"));
    EXPECT_EQ(get(node->port(), "/stream/" + id(media / "film.mkv")).status, 404);
}

TEST_F(Server, ABusyPortGivesZeroAtOnce) {
    auto port = startNode();
    MeshNode second(*store, "Second", art, routes, streams);
    // The first node keeps the port for as long as the test runs, so a start
    // that waited for it to free would never return; one that retried the
    // bind for a while would take many seconds. Answering at once takes
    // milliseconds, which a loaded machine can stretch well short of 10 s.
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(second.start(port, true, false));
    EXPECT_EQ(second.port(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10)) << "the busy port was waited on";
    node->stop();
    EXPECT_EQ(node->port(), port);  // kept after stop
    EXPECT_EQ(connectTo(port), -1);
}

TEST_F(Server, ServesOnTheSamePortWhenStartedAgainAndNothingOnceStopped) {
    auto port = startNode();
    ASSERT_EQ(get(port, "/library").status, 200);
    // A second start replaces the listening socket every thread waits on.
    ASSERT_TRUE(node->start(port, true, false));
    ASSERT_EQ(node->port(), port);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(get(port, "/stream/" + id(media / "film.mkv")).status, 200);
    node->stop();
    EXPECT_EQ(connectTo(port), -1);
}

TEST_F(Server, IdleConnectionsAreBoundedPerAddressAndTimedOut) {
    MeshLimits limits;
    limits.headSeconds = 0.3;
    auto port = startNode(limits);
    // 5,000 idle connections from 127.0.0.1: all but 32 are closed at accept.
    std::vector<int> idle;
    for (int i = 0; i < 5000; ++i) {
        int fd = connectTo(port);
        if (fd >= 0) idle.push_back(fd);
    }
    auto other = roundTrip(port, "GET /library HTTP/1.1\r\n\r\n", "127.0.0.2");
    EXPECT_EQ(other.status, 200);
    // Every idle connection ends: most at accept, the 32 admitted at their
    // head's deadline. Read each to its end.
    std::size_t ended = 0;
    for (int fd : idle) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 30000) > 0) {
            char c;
            if (::recv(fd, &c, 1, 0) <= 0) ++ended;
        }
        ::close(fd);
    }
    EXPECT_EQ(ended, idle.size());
}

// Every loop of the server accepts: the counts stay exact all the same. 100
// idle connections from one address, then 100 from another, with room for 40
// in all: 32 of the first are kept, then 8 of the second, each one answered.
TEST_F(Server, AdmitsExactlyToItsLimitsWhileEveryLoopAccepts) {
    MeshLimits limits;
    limits.connections = 40;
    limits.headSeconds = 60;
    auto port = startNode(limits);
    // Opens 100 connections from `from` and waits until the server has closed
    // all but the ones it admits (or 30 s pass); returns those still open.
    auto openAndSettle = [&](const char* from, std::size_t refused) {
        std::vector<int> fds;
        for (int i = 0; i < 100; ++i)
            if (int fd = connectTo(port, from); fd >= 0) fds.push_back(fd);
        std::vector<int> open;
        std::size_t ended = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::vector<bool> done(fds.size(), false);
        while (ended < refused && std::chrono::steady_clock::now() < until) {
            std::vector<pollfd> waiting;
            for (std::size_t i = 0; i < fds.size(); ++i)
                if (!done[i]) waiting.push_back({fds[i], POLLIN, 0});
            if (::poll(waiting.data(), waiting.size(), 1000) <= 0) continue;
            for (const auto& p : waiting) {
                if (!p.revents) continue;
                char c;
                if (::recv(p.fd, &c, 1, MSG_DONTWAIT) > 0) continue;  // an answer to no request: caught below
                auto at = std::find(fds.begin(), fds.end(), p.fd) - fds.begin();
                done[static_cast<std::size_t>(at)] = true;
                ++ended;
                ::close(p.fd);
            }
        }
        for (std::size_t i = 0; i < fds.size(); ++i)
            if (!done[i]) open.push_back(fds[i]);
        return open;
    };
    auto first = openAndSettle("127.0.0.1", 68);
    auto second = openAndSettle("127.0.0.2", 92);
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(second.size(), 8u);
    for (auto* kept : {&first, &second})
        for (int fd : *kept) {
            sendAll(fd, "GET /library HTTP/1.1\r\n\r\n");
            EXPECT_EQ(parseReply(readAll(fd)).status, 200);
            ::close(fd);
        }
}

TEST_F(Server, AFourGibibyteStreamKeepsMemoryBounded) {
    auto big = bigFilm(std::uint64_t{4} << 30);
    auto port = startNode();
    auto rss = [] {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
        return 0L;
    };
    long before = rss();
    int fd = connectTo(port);
    sendAll(fd, "GET /stream/" + MeshWire::itemId(big.string()) + " HTTP/1.1\r\nRange: bytes=0-\r\n\r\n");
    std::size_t total = 0;
    std::string head = readAll(fd, &total);
    ::close(fd);
    long after = rss();
    EXPECT_EQ(parseReply(head).status, 206);
    EXPECT_EQ(total, (std::size_t{4} << 30) + head.find("\r\n\r\n") + 4);
    EXPECT_LT(after - before, 64 * 1024) << "kB of RSS grown";
}

// One long request keeps the stream clock fresh while its bytes leave: the
// clock reads the last byte sent, not the request that began the stream.
TEST_F(Server, AStreamStampsTheClockUntilItsLastByte) {
    auto big = bigFilm(std::uint64_t{64} << 20);
    int fd = streamBegun(startNode(), big, "Range: bytes=0-\r\n");
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(streams->secondsSinceLastStream());
    clock->advance(600);
    std::size_t total = 0;
    std::string head = readAll(fd, &total);
    ::close(fd);
    EXPECT_EQ(total, (std::size_t{64} << 20) + head.find("\r\n\r\n") + 4);
    ASSERT_TRUE(streams->secondsSinceLastStream());
    EXPECT_DOUBLE_EQ(*streams->secondsSinceLastStream(), 0) << "the bytes sent after the wait stamped it";
}

// A file cut short while it is sent: the reply stops where the file now ends
// and the connection closes, rather than waiting for room to send bytes that
// no longer exist.
TEST_F(Server, AFileCutShortWhileSentEndsTheReplyThere) {
    auto big = bigFilm(std::uint64_t{256} << 20);
    int fd = streamBegun(startNode(), big);
    ASSERT_GE(fd, 0);
    fs::resize_file(big, std::uint64_t{128} << 20);
    std::size_t total = 0;
    std::string head = readAll(fd, &total);
    char probe;
    const bool closed = ::recv(fd, &probe, 1, MSG_DONTWAIT) == 0;
    ::close(fd);
    EXPECT_TRUE(closed);
    EXPECT_EQ(parseReply(head).status, 200);
    EXPECT_EQ(total, (std::size_t{128} << 20) + head.find("\r\n\r\n") + 4);
}

// Clients that leave in the middle of a reply: the server goes on answering
// (a send to a peer that hung up once ended the whole process with SIGPIPE).
TEST_F(Server, APeerLeavingMidReplyEndsOnlyItsConnection) {
    auto big = bigFilm(std::uint64_t{1} << 30);
    auto port = startNode();
    const std::string request = "GET /stream/" + MeshWire::itemId(big.string()) + " HTTP/1.1\r\n\r\n";
    struct Case {
        const char* name;
        bool halfCloseFirst;  // the request's end told by a FIN, then a reset
    } cases[] = {{"reset", false}, {"half-closed then reset", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 8; ++round) {
            int fd = connectTo(port);
            ASSERT_GE(fd, 0);
            sendAll(fd, request);
            if (c.halfCloseFirst) ::shutdown(fd, SHUT_WR);
            char buffer[4096];
            pollfd p{fd, POLLIN, 0};
            ASSERT_EQ(::poll(&p, 1, 30000), 1);
            ASSERT_GT(::recv(fd, buffer, sizeof buffer, 0), 0);
            linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(fd);
        }
        EXPECT_EQ(get(port, "/library").status, 200);
    }
}

// A listing of some hundred kilobytes, sent by reference from the run's pipe
// to one reader after another: each gets the very bytes, head and body, the
// first reader got, a slow reader too.
TEST_F(Server, EveryReaderGetsTheSameWholeListing) {
    std::vector<MediaItem> rows;
    for (int i = 0; i < 3000; ++i) {
        auto p = media / ("A long enough title for a listing of some size, number " + std::to_string(i) + ".mkv");
        write(p, "x");
        rows.push_back(MediaItem{p.string(), MediaKind::video, 1, 0});
    }
    ASSERT_TRUE(store->upsertAll(rows));
    auto port = startNode();
    const Reply fast = get(port, "/library");
    ASSERT_EQ(fast.status, 200);
    ASSERT_GT(fast.body.size(), std::size_t{300'000});

    for (int round = 0; round < 3; ++round) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int small = 2048;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        sendAll(fd, "GET /library HTTP/1.1\r\n\r\n");
        // Reads in small sips, so that the server's socket fills again and again.
        std::string raw;
        char buffer[1024];
        while (true) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0) break;
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            raw.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        const Reply slow = parseReply(raw);
        EXPECT_EQ(slow.status, 200) << "round " << round;
        EXPECT_EQ(slow.head, fast.head) << "round " << round;
        EXPECT_TRUE(slow.body == fast.body) << "round " << round << ": " << slow.body.size() << " of "
                                            << fast.body.size() << " bytes";
    }
    // A fast reader after the slow ones still gets the listing from its start.
    EXPECT_TRUE(get(port, "/library").body == fast.body);
}

}  // namespace
}  // namespace orlen
