// The reading side of the household library: real libcurl against the test
// service kit on loopback, the unified item list, and the stream gate.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "MediaServe/LANStreamGate.hpp"
#include "MediaServe/MeshClient.hpp"
#include "support/FakeService.hpp"
#include "support/TestEnv.hpp"

namespace orlen {
namespace {

using test::FakeReply;
using test::FakeService;

// Builds an entry with the fields most tests need. The size is fixed at 10, so a test that
// compares whole entries against a real listing has to set it, as the one below does with 1024.
MeshEntry entry(std::string id, std::string title, std::string kind = "video",
                std::optional<std::string> artwork = std::nullopt) {
    MeshEntry e;
    e.id = std::move(id);
    e.title = std::move(title);
    e.kind = std::move(kind);
    e.size = 10;
    e.artwork = std::move(artwork);
    return e;
}

TEST(MeshClientFetch, ReadsListingsByTheirBodyNotTheirStatus) {
    FakeService fake;
    // "season" is null on purpose: a null optional field reads the same as a missing one.
    const std::string one = R"([{"id":"3k9x2","title":"Heat","kind":"video","size":1024,"artwork":"/art/3k9x2","season":null}])";
    // Without an `error` the fetch has to succeed with `entries` items. The pair that matters is
    // the 404 with plain text, which fails, and the 500 with a valid listing, which succeeds: the
    // body decides. Cutting the last five characters leaves the text ending in "season":n, which
    // is no JSON. A size given as text or as a fraction spoils the whole listing.
    struct Case {
        std::string path;
        FakeReply reply;
        std::optional<MeshClient::Err::Case> error;
        std::size_t entries;
    } cases[] = {
        {"/empty", FakeReply::json("[]"), std::nullopt, 0},
        {"/error-page", {404, {{"Content-Type", "text/plain"}}, "Not Found"}, MeshClient::Err::Case::badPayload, 0},
        {"/failing-but-listing", FakeReply::json(one, 500), std::nullopt, 1},
        {"/truncated", FakeReply::json(one.substr(0, one.size() - 5)), MeshClient::Err::Case::badPayload, 0},
        {"/text-size", FakeReply::json(R"([{"id":"a","title":"A","kind":"video","size":"1"}])"),
         MeshClient::Err::Case::badPayload, 0},
        {"/fraction-size", FakeReply::json(R"([{"id":"a","title":"A","kind":"video","size":1.5}])"),
         MeshClient::Err::Case::badPayload, 0},
        {"/no-body", FakeReply::withStatus(200), MeshClient::Err::Case::badPayload, 0},
        {"/object", FakeReply::json(R"({"id":"a"})"), MeshClient::Err::Case::badPayload, 0},
    };
    for (auto& c : cases) fake.route(c.path + "/library", c.reply);
    for (auto& c : cases) {
        // Each case has its own path prefix, so one server holds them all, and the fetch has to
        // append "/library" to a base that already has a path.
        std::string base = fake.origin() + c.path;
        auto got = MeshClient::fetchLibrary(base, "Den", 4);
        if (c.error) {
            ASSERT_FALSE(got) << c.path;
            // The error names the peer as the caller gave it; nothing in the reply is needed for
            // that.
            EXPECT_EQ(got.error(), (MeshClient::Err{*c.error, "Den"})) << c.path;
            continue;
        }
        ASSERT_TRUE(got) << c.path << ": " << got.error().text();
        EXPECT_EQ(got->peer, "Den");
        EXPECT_EQ(got->base, base);
        EXPECT_EQ(got->entries.size(), c.entries) << c.path;
    }
    auto listed = MeshClient::fetchLibrary(fake.origin() + "/failing-but-listing/", "Den", 4);
    ASSERT_TRUE(listed);
    auto want = entry("3k9x2", "Heat", "video", "/art/3k9x2");
    want.size = 1024;
    EXPECT_EQ(listed->entries, std::vector<MeshEntry>{want});
    // A base with or without its closing "/" reaches the same listing.
    EXPECT_EQ(fake.requests().back().target, "/failing-but-listing/library");
}

TEST(MeshClientFetch, NoAnswerIsUnreachable) {
    // A port nobody listens on.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind picks a free one, and getsockname reads back which. The socket
    // never listens and is closed before the fetch, so the connection is refused at once.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    std::string closed = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    auto refused = MeshClient::fetchLibrary(closed, "Attic", 4);
    ASSERT_FALSE(refused);
    // The message carries the peer's name, not its address.
    EXPECT_EQ(refused.error().text(), "peer unreachable: Attic");

    FakeService fake;
    // This reply does not arrive within the 4 s allowed below, unlike the refused connection
    // above, which fails without waiting. Both have to end in the same error.
    fake.route("/library", FakeReply{200, {}, "", 0, true});
    auto started = std::chrono::steady_clock::now();
    auto hung = MeshClient::fetchLibrary(fake.origin(), "Attic", 4);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_FALSE(hung);
    EXPECT_EQ(hung.error(), MeshClient::Err::unreachable("Attic"));
    // The timeout ends the wait: not before it, and not never (a generous
    // bound, so a loaded machine does not fail it).
    EXPECT_GE(took, 3.5);
    EXPECT_LT(took, 30.0);
}

// Peak resident memory of this process since the last reset.
long peakKilobytes() {
    // The VmHWM line holds the peak in kilobytes. stol skips the blanks before the number and
    // stops at the unit after it. -1 means that the line was not found.
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}
// Current resident memory in kilobytes, used as the baseline that the peak is measured against.
long residentKilobytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Serves one well-formed listing of `bytes` bytes, written piece by piece so
// that the server side holds only one piece.
class StreamingListing {
public:
    // The socket is bound and listening before the constructor returns, so base() is valid and a
    // client can connect even if the thread has not reached accept yet. The thread starts last
    // because serve() uses the fields set before it.
    explicit StreamingListing(std::size_t bytes) : bytes_(bytes) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        ::listen(listen_, 4);
        thread_ = std::thread([this] { serve(); });
    }
    // Shutting the listening socket down wakes an accept that is still waiting, so the join also
    // ends when no client ever came. The descriptor is closed only after the join, so the thread
    // never uses a number that has been given to something else.
    ~StreamingListing() {
        ::shutdown(listen_, SHUT_RDWR);
        thread_.join();
        ::close(listen_);
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    // Serves a single connection and then ends. The body is "[", whole pieces of items, and a last
    // item padded so that the length comes out at exactly the number announced in Content-Length.
    void serve() {
        int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        // The request is read once and not looked at: any path gets the listing.
        char head[4096];
        (void)::recv(c, head, sizeof head, 0);
        // Each item ends in a comma, so pieces can be joined freely; the item in `tail` closes the
        // array without one.
        const std::string item = R"({"id":"x","title":"A film with a long enough title","kind":"video","size":1},)";
        std::string piece;
        while (piece.size() < (1u << 16)) piece += item;
        std::size_t body = bytes_;
        std::string start = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                            std::to_string(body) + "\r\nConnection: close\r\n\r\n[";
        send(c, start);
        // Starts at 1 because the opening bracket went out with the header.
        std::size_t sent = 1;
        // Stopping 64 bytes early leaves room for the last item: `open` and `close` take 19 and 27
        // bytes, 46 together, and at least 65 remain after a full run. Without that margin the
        // unsigned count of 'z' below could wrap around. For the same reason the listing must be
        // at least 47 bytes long.
        while (sent + piece.size() + 64 < body) {
            if (!send(c, piece)) break;
            sent += piece.size();
        }
        const std::string open = R"({"id":"y","title":")", close = R"(","kind":"video","size":1}])";
        std::string tail = open + std::string(body - sent - open.size() - close.size(), 'z') + close;
        send(c, tail);
        ::close(c);
    }
    // Writes everything or reports false. A single call may take only part of the bytes, so the
    // view is moved along until it is empty. MSG_NOSIGNAL turns a connection closed by the client
    // into an error; otherwise the signal would end the whole test process.
    static bool send(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    std::size_t bytes_;
    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

TEST(MeshClientFetch, AListingPastTheCapIsRefusedWithBoundedMemory) {
    // A valid listing a little under the cap is read whole.
    {
        StreamingListing small(std::size_t{2} << 20);
        auto got = MeshClient::fetchLibrary(small.base(), "Den", 10);
        ASSERT_TRUE(got) << got.error().text();
        // An item is 77 bytes and a piece holds 852 of them. 31 pieces fit into 2 MiB, which with
        // the last item makes 26413 entries, well above the bound.
        EXPECT_GT(got->entries.size(), 20000u);
        // "y" is the id of the item in the tail, so the listing was read to its very end.
        EXPECT_EQ(got->entries.back().id, "y");
    }
    // Writing 5 to this file sets the peak back to the present resident size. Without it, the peak
    // would still include whatever earlier tests used.
    ASSERT_TRUE(std::ofstream("/proc/self/clear_refs") << "5") << "the peak resident size can be reset";
    // Taken after the small listing has been freed and before the large one is served, so the
    // difference is what the refused fetch costs. The serving thread runs in this same process and
    // counts as well, which is why it must not hold the whole body.
    long before = residentKilobytes();
    StreamingListing big(std::size_t{65} << 20);
    auto got = MeshClient::fetchLibrary(big.base(), "Den", 10);
    ASSERT_FALSE(got);
    // A listing that is too long gives the same error as one that cannot be parsed, not
    // "unreachable".
    EXPECT_EQ(got.error(), MeshClient::Err::badPayload("Den"));
    // The body stops at the cap and is never parsed: reading the whole
    // listing into a JSON document would take several times its size.
    EXPECT_LT(peakKilobytes() - before, 160 * 1024);
}

// `text` compressed by the gzip tool.
std::string gzipped(const std::string& text) {
    auto folder = test::freshFolder("gzip");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // gzip opens it. gzip then puts "body.gz" in its place.
    std::ofstream(folder / "body", std::ios::binary) << text;
    auto made = test::run({"/bin/gzip", "-9", (folder / "body").string()});
    EXPECT_EQ(made.status, 0) << made.err;
    std::ifstream in(folder / "body.gz", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(folder);
    return out;
}

TEST(MeshClientFetch, TheCapCountsTheListingAsDecompressed) {
    const std::string item = R"({"id":"x","title":"Heat","kind":"video","size":1},)";
    // Three entries, and small enough to show that a compressed listing is normally unpacked and
    // read.
    std::string small = "[" + item + item + R"({"id":"y","title":"Up","kind":"audio","size":2}])";
    std::string huge = "[";
    while (huge.size() < (std::size_t{65} << 20)) huge += item;
    huge += R"({"id":"y","title":"Up","kind":"audio","size":2}])";
    FakeService fake;
    fake.route("/small/library", FakeReply{200, {{"Content-Encoding", "gzip"}}, gzipped(small)});
    auto bomb = gzipped(huge);
    // clear() alone keeps the memory; shrink_to_fit asks for the 65 MiB to be given back before
    // the fetches run.
    huge.clear();
    huge.shrink_to_fit();
    // Makes sure that the test proves its point: less than 1 MiB travels over the connection, so a
    // limit on received bytes would let it pass. The refusal can only come from the unpacked size.
    ASSERT_LT(bomb.size(), std::size_t{1} << 20);
    fake.route("/bomb/library", FakeReply{200, {{"Content-Encoding", "gzip"}}, std::move(bomb)});
    auto read = MeshClient::fetchLibrary(fake.origin() + "/small", "Den", 4);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->entries.size(), 3u);
    auto refused = MeshClient::fetchLibrary(fake.origin() + "/bomb", "Den", 10);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), MeshClient::Err::badPayload("Den"));
}

TEST(MeshClientFetch, RangeSendsTheHeaderAndHandsBackStatusAndBytes) {
    FakeService fake;
    fake.route("/stream/3k9x2", FakeReply{206, {{"Content-Range", "bytes 0-1023/5000"}}, std::string(1024, 'r')});
    // The item is made by unified() and not by hand, so the range request is checked against the
    // address that real callers use.
    PeerLibrary den{"Den", fake.origin(), {entry("3k9x2", "Heat")}};
    auto items = MeshClient::unified({den});
    ASSERT_EQ(items.size(), 1u);
    auto got = MeshClient::fetchRange(items[0], 0, 1023, 4);
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->status, 206);
    EXPECT_EQ(got->data, std::string(1024, 'r'));
    ASSERT_EQ(fake.count(), 1u);
    // Both ends are included: 0 to 1023 are 1024 bytes, the length of the reply above.
    EXPECT_EQ(fake.requests()[0].header("range"), "bytes=0-1023");
    EXPECT_EQ(fake.requests()[0].target, "/stream/3k9x2");

    // A server that ignores the range and sends a whole large file.
    fake.route("/stream/big", FakeReply{200, {}, std::string(1 << 20, 'f')});
    PeerLibrary whole{"Den", fake.origin(), {entry("big", "Big")}};
    // 1 MiB arrives where 1024 bytes were asked for. The call fails as unreachable and does not
    // hand back a body far longer than the range.
    auto tooMuch = MeshClient::fetchRange(MeshClient::unified({whole})[0], 0, 1023, 4);
    ASSERT_FALSE(tooMuch);
    EXPECT_EQ(tooMuch.error(), MeshClient::Err::unreachable("Den"));
    // An error status with a short page is an answer.
    auto missing = MeshClient::fetchRange(UnifiedItem{"Den", entry("gone", "Gone"), fake.origin() + "/stream/gone", {}}, 0, 0, 4);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

TEST(MeshClientUnified, StreamAndArtworkAddresses) {
    struct Case {
        std::string base;
        std::optional<std::string> artwork;
        std::string stream;
        std::optional<std::string> want;
    } cases[] = {
        {"http://192.168.1.5:7070", "art/abc", "http://192.168.1.5:7070/stream/id1", "http://192.168.1.5:7070/art/abc"},
        {"http://192.168.1.5:7070", "/art/abc", "http://192.168.1.5:7070/stream/id1", "http://192.168.1.5:7070/art/abc"},
        {"http://192.168.1.5:7070/", "/art/abc", "http://192.168.1.5:7070/stream/id1", "http://192.168.1.5:7070/art/abc"},
        {"http://10.0.0.2:80/mesh", "a b?c", "http://10.0.0.2:80/mesh/stream/id1", "http://10.0.0.2:80/mesh/a%20b%3Fc"},
        {"http://192.168.1.5:7070", "https://image.example/p.jpg", "http://192.168.1.5:7070/stream/id1",
         "https://image.example/p.jpg"},
        {"http://192.168.1.5:7070", "HTTP://x", "http://192.168.1.5:7070/stream/id1", "http://192.168.1.5:7070/HTTP://x"},
        {"http://192.168.1.5:7070", "https://bad host/p", "http://192.168.1.5:7070/stream/id1", std::nullopt},
        {"http://192.168.1.5:7070", std::nullopt, "http://192.168.1.5:7070/stream/id1", std::nullopt},
        {"http://192.168.1.5:7070", "", "http://192.168.1.5:7070/stream/id1", std::nullopt},
        // Local files only from a library on this computer.
        {"http://192.168.1.5:7070", "file:///dev/zero", "http://192.168.1.5:7070/stream/id1", std::nullopt},
        {"http://127.0.0.1:9000", "file:///home/u/poster.jpg", "http://127.0.0.1:9000/stream/id1", "file:///home/u/poster.jpg"},
        {"http://[::1]:9000", "file:///p.jpg", "http://[::1]:9000/stream/id1", "file:///p.jpg"},
        {"http://localhost:9000", "file:///p.jpg", "http://localhost:9000/stream/id1", "file:///p.jpg"},
        {"http://127.example.com:9000", "file:///p.jpg", "http://127.example.com:9000/stream/id1", std::nullopt},
        {"http://[::ffff:127.0.0.1]:9000", "file:///p.jpg", "http://[::ffff:127.0.0.1]:9000/stream/id1", std::nullopt},
    };
    for (auto& c : cases) {
        auto items = MeshClient::unified({PeerLibrary{"Den", c.base, {entry("id1", "T", "video", c.artwork)}}});
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].streamURL, c.stream) << c.base;
        EXPECT_EQ(items[0].artworkURL, c.want) << c.base << " " << c.artwork.value_or("<none>");
        // The entry keeps the artwork text exactly as listed; the resolved address goes only into
        // artworkURL.
        EXPECT_EQ(items[0].entry, entry("id1", "T", "video", c.artwork));
    }
}

// A Dropbox entry's id is its path: dot segments in it are sent escaped, so
// no HTTP client folds the address out of "/stream/".
TEST(MeshClientUnified, StreamAddressesKeepDotSegmentsBelowStream) {
    // Only segments that are exactly "." or ".." are escaped: ".b" stays as it is, and so do the
    // slashes between segments. The space in "x y.mkv" becomes %20 as in any path.
    auto items = MeshClient::unified({PeerLibrary{"Dropbox", "http://127.0.0.1:9000",
                                                  {entry("Films/../../x y.mkv", "A"), entry("./a/.b/..", "B")}}});
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].streamURL, "http://127.0.0.1:9000/stream/Films/%2E%2E/%2E%2E/x%20y.mkv");
    EXPECT_EQ(items[1].streamURL, "http://127.0.0.1:9000/stream/%2E/a/.b/%2E%2E");
}

TEST(MeshClientUnified, SortsByTitleThenPeerInCodePointOrder) {
    EXPECT_TRUE(MeshClient::unified({}).empty());
    // \xc3\xa9 is "é" as one character, while \xcc\x81 in the next library is an accent that
    // follows a plain "e". Compared byte by byte, the two titles would differ and the peer would
    // not decide their order.
    PeerLibrary den{"Den", "http://10.0.0.1:1", {entry("d1", "heat"), entry("d2", "Heat"), entry("d3", "apple"),
                                                  entry("d4", "Zulu"), entry("d5", "Caf\xc3\xa9")}};
    PeerLibrary attic{"Attic", "http://10.0.0.2:1", {entry("a1", "Heat"), entry("a2", "Cafe\xcc\x81"), entry("a3", "Heat")}};
    PeerLibrary empty{"Cellar", "http://10.0.0.3:1", {}};
    // The libraries are passed with Den first, so Attic coming before it among equal titles cannot
    // be left over from the order of the input. The empty library adds nothing and does no harm.
    auto items = MeshClient::unified({den, empty, attic});
    std::vector<std::string> order;
    for (auto& i : items) order.push_back(i.peer + "/" + i.entry.id);
    // NFD "é" equals NFC "é": the two Cafés order by peer; equal title and
    // peer keep their listing order; capitals before small letters.
    EXPECT_EQ(order, (std::vector<std::string>{"Attic/a2", "Den/d5", "Attic/a1", "Attic/a3", "Den/d2", "Den/d4",
                                               "Den/d3", "Den/d1"}));
    // The same file listed twice stays twice.
    EXPECT_EQ(MeshClient::unified({den, den}).size(), 10u);
}

TEST(LANStreamGate, LoopbackHosts) {
    struct Case {
        std::optional<std::string_view> host;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true},  {"::1", true},          {"localhost", true},   {"127.0.0.53", true},
        {"127.1", true},      {"::1%lo0", true},      {"fe80::1%lo0", false}, {"::ffff:127.0.0.1", false},
        {"LOCALHOST", false}, {"192.168.1.5", false}, {"", false},           {std::nullopt, false},
        {"%lo0", false},      {"%127.0.0.1", true},
    };
    for (auto& c : cases) EXPECT_EQ(LANStreamGate::isLoopback(c.host), c.loopback) << c.host.value_or("<none>");
}

TEST(LANStreamGate, AdmitsByTheExactKey) {
    const std::string key = LANStreamGate::newKey();
    // A loopback host gets in without a key, even when none is set. Every other host, an unknown
    // one included, needs a parameter named exactly "k" whose value equals the key to the last
    // character. When "k" is repeated, one matching value is enough, in any position. An empty key
    // admits no host outside loopback, so "k=" does not match it, and a target without a path is
    // refused even with the right key.
    struct Case {
        std::optional<std::string_view> host;
        std::string target;
        std::string key;
        bool allowed;
    } cases[] = {
        {"192.168.1.9", "/stream/abc?k=" + key, key, true},
        {"192.168.1.9", "/stream/abc?x=1&k=" + key + "&y=2", key, true},
        {"192.168.1.9", "/stream/abc?k=" + key + "&k=other", key, true},
        {"192.168.1.9", "/stream/abc?k=other&k=" + key, key, true},
        {"192.168.1.9", "/stream/abc?=k=" + key, key, true},  // a leading "=" is skipped
        {"192.168.1.9", "/stream/abc?k=", key, false},
        {"192.168.1.9", "/stream/abc?K=" + key, key, false},
        {"192.168.1.9", "/stream/abc?k=" + key + " ", key, false},
        {"192.168.1.9", "/stream/abc?k=" + key.substr(0, 31), key, false},
        {"192.168.1.9", "/stream/abc?k=" + key + "0", key, false},
        {"192.168.1.9", "/stream/abc", key, false},
        {"192.168.1.9", "/stream/abc?", key, false},
        {"192.168.1.9", "?k=" + key, key, false},
        {"192.168.1.9", "/stream/abc?k%3D" + key, key, false},
        {"192.168.1.9", "/stream/abc?k=" + key, "", false},
        {"192.168.1.9", "/stream/abc?k=", "", false},
        {"fe80::1%lo0", "/stream/abc", key, false},
        {"::ffff:127.0.0.1", "/stream/abc", key, false},
        {"::ffff:127.0.0.1", "/stream/abc?k=" + key, key, true},
        {"LOCALHOST", "/stream/abc", key, false},
        {std::nullopt, "/stream/abc?k=" + key, key, true},
        {std::nullopt, "/stream/abc", key, false},
        {"127.0.0.53", "/stream/abc", "", true},
        {"127.1", "/stream/abc", key, true},
        {"::1%lo0", "/stream/abc", key, true},
    };
    for (auto& c : cases)
        EXPECT_EQ(LANStreamGate::allows(c.host, c.target, c.key), c.allowed)
            << c.host.value_or("<none>") << " " << c.target << " key " << c.key.size();
    // A key written with percent-escapes is refused even when it decodes to the key.
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string escaped;
    // Each character becomes "%" and two hex digits: 'a' is 0x61, so the shift gives 6, the mask
    // gives 1, and the result is "%61".
    for (unsigned char ch : key) escaped += {'%', digits[ch >> 4], digits[ch & 15]};
    EXPECT_FALSE(LANStreamGate::allows("10.0.0.2", "/s?k=" + escaped, key));
    // Here only the first character is escaped and the rest is plain, so a single escape has to be
    // enough for a refusal.
    std::string firstEscaped = std::string{'%', digits[static_cast<unsigned char>(key[0]) >> 4],
                                           digits[static_cast<unsigned char>(key[0]) & 15]} + key.substr(1);
    EXPECT_FALSE(LANStreamGate::allows("10.0.0.2", "/s?k=" + firstEscaped, key));
}

TEST(LANStreamGate, KeysAreFreshLowerCaseHex) {
    auto a = LANStreamGate::newKey(), b = LANStreamGate::newKey();
    // 32 hex digits stand for 16 bytes, or 128 bits. The next line searches for any character
    // outside the small-letter digits, so a capital would fail it.
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b);
}

TEST(LANStreamGate, AddingTheKeyPutsItLast) {
    // Every "k" already in the query is removed, wherever it stands, and the new one goes after
    // the remaining parameters but before a fragment. In "?y=%20#t=5" the escape is kept as
    // written, not escaped again. A bare "?" gives "?k=NEW" without a stray "&". With an empty key
    // the address comes back unchanged, old "k" included, and so does one that is not a valid
    // address, such as "/a b" with its space.
    struct Case {
        std::string url, key, want;
    } cases[] = {
        {"http://10.0.0.2:9/stream/a?x=1&k=old", "NEW", "http://10.0.0.2:9/stream/a?x=1&k=NEW"},
        {"http://10.0.0.2:9/stream/a?k=old&x=1&k=older", "NEW", "http://10.0.0.2:9/stream/a?x=1&k=NEW"},
        {"http://10.0.0.2:9/stream/a", "NEW", "http://10.0.0.2:9/stream/a?k=NEW"},
        {"http://10.0.0.2:9/stream/a?", "NEW", "http://10.0.0.2:9/stream/a?k=NEW"},
        {"http://10.0.0.2:9/stream/a?k=old", "NEW", "http://10.0.0.2:9/stream/a?k=NEW"},
        {"http://10.0.0.2:9/stream/a?y=%20#t=5", "NEW", "http://10.0.0.2:9/stream/a?y=%20&k=NEW#t=5"},
        {"http://10.0.0.2:9/stream/a?x=1&k=old", "", "http://10.0.0.2:9/stream/a?x=1&k=old"},
        {"http://10.0.0.2:9/a b", "NEW", "http://10.0.0.2:9/a b"},
    };
    for (auto& c : cases) EXPECT_EQ(LANStreamGate::addingKey(c.url, c.key), c.want) << c.url;
}

}  // namespace
}  // namespace orlen
