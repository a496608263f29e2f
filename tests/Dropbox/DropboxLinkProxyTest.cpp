// The link proxy against a loopback Dropbox of the tests' own, over real
// sockets: the answers' exact bytes, the gate, the cache on an injected clock,
// a busy port, the head deadline and the connection limit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "Dropbox/DropboxLinkProxy.hpp"
#include "Dropbox/ProxyClient.hpp"
#include "DropboxCore/FakeDropbox.hpp"
#include "Platform/Clock.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Log.hpp"
#include "support/ListeningSockets.hpp"
#include "support/LoopWaits.hpp"
#include "support/SilentListener.hpp"
#include "support/ThreadCount.hpp"

namespace orlen {
namespace {

using test::found;
using test::get;
using test::plain;

// The link already has a query, so the "&n=" that the fixture appends keeps it a well-formed URL.
constexpr const char* kLink = "https://dl.example/t/abc?x=1";

class LinkProxy : public ::testing::Test {
protected:
    void SetUp() override {
        // n is the running number of the request: the first answer is the link itself, the second
        // ends in "&n=2". That lets a test tell a newly fetched link from a cached one. The link
        // is read at each request, so a test can change it while the proxy runs.
        fake.api("files/get_temporary_link", [this](const test::FakeRequest& request, std::size_t n) {
            asked.push_back(request.body);
            return test::FakeReply::json(json::Value{{"link", link + (n > 1 ? "&n=" + std::to_string(n) : "")}}.dump());
        });
        // The lambda captures nothing and gets the fixture through the context pointer instead.
        Log::setSink([](std::string_view line, void* c) { static_cast<LinkProxy*>(c)->logged(line); }, this);
    }
    // The sink holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { Log::setSink(nullptr, nullptr); }

    // Lines can arrive on a proxy thread while the test reads them, hence the lock here and the
    // copy returned by logLines().
    void logged(std::string_view line) {
        std::lock_guard g(logLock);
        lines.emplace_back(line);
    }
    std::vector<std::string> logLines() {
        std::lock_guard g(logLock);
        return lines;
    }

    // The factory refers to the fixture, so the proxy must not outlive it. The tests keep the
    // proxy as a local, which is destroyed before TearDown().
    std::unique_ptr<DropboxLinkProxy> make(DropboxLinkProxy::Limits limits = {}) {
        auto session = fake.session();
        auto proxy = std::make_unique<DropboxLinkProxy>(
            [this, session] { return DropboxAPI([this] { return std::optional(fake.currentToken()); }, session, 5); },
            clock, limits);
        // The ids are set before listening starts, so the first request already finds them. Port 0
        // asks the system for a free port, which keeps tests running side by side from colliding.
        proxy->setAllowed({"Films/Heat.mkv", "Films/A b/c.mkv"});
        proxy->start(0);
        return proxy;
    }

    test::FakeDropbox fake;
    std::string link = kLink;
    std::vector<std::string> asked;  // the fake's thread only
    // Time moves only through advance(), so the age of a cached link can be tested without
    // sleeping.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::mutex logLock;
    std::vector<std::string> lines;
};

TEST_F(LinkProxy, HeadAndGetRedirectWithExactlyTheFourHeadersAndTheCacheSparesDropbox) {
    auto proxy = make();
    ASSERT_NE(proxy->port(), 0);
    EXPECT_EQ(proxy->key().size(), 32u);
    EXPECT_EQ(get(proxy->port(), "/stream/Films/Heat.mkv", "HEAD"), found(kLink));
    EXPECT_EQ(get(proxy->port(), "/stream/Films/Heat.mkv"), found(kLink));
    EXPECT_EQ(fake.service.count(), 1u) << "the second request is answered from the cache";
    // The id has no leading slash, but the path asked of Dropbox does.
    EXPECT_NE(fake.service.requests().at(0).body.find(R"("path":"/Films/Heat.mkv")"), std::string::npos);
    // 12,600 s later the link is fetched again.
    clock->advance(12599);
    // The two steps land on either side of the limit: 12,599 s is still answered from the cache,
    // 12,601 s is not.
    EXPECT_EQ(get(proxy->port(), "/stream/Films/Heat.mkv"), found(kLink));
    EXPECT_EQ(fake.service.count(), 1u);
    clock->advance(2);
    EXPECT_EQ(get(proxy->port(), "/stream/Films/Heat.mkv"), found(std::string(kLink) + "&n=2"));
    EXPECT_EQ(fake.service.count(), 2u);
    // An id taken out of the library is not served, cached or not.
    proxy->setAllowed({"Films/A b/c.mkv"});
    EXPECT_EQ(get(proxy->port(), "/stream/Films/Heat.mkv"), plain(404, "Not Found", "not in this library"));
}

TEST_F(LinkProxy, AnswersEachMalformedOrMisplacedRequestAsTheTableSays) {
    auto proxy = make();
    const auto port = proxy->port();
    struct Case {
        std::string request;
        std::string answer;
    };
    // The first four requests have no Host line and still get 400 or 405, so the request line and
    // method are judged before the host. The rest name the proxy properly to get past that gate.
    // Methods are case-sensitive, which makes "get" a 405, while the header name "host" is
    // accepted in lower case. A broken escape such as %zz ends as an unknown id, not as a bad
    // request.
    const std::vector<Case> cases = {
        {"GET\r\n\r\n", plain(400, "Error", "bad request")},
        {"\r\n\r\n", plain(400, "Error", "bad request")},
        {"POST /stream/Films/Heat.mkv HTTP/1.1\r\n\r\n", plain(405, "Error", "method not allowed")},
        {"get /stream/Films/Heat.mkv HTTP/1.1\r\n\r\n", plain(405, "Error", "method not allowed")},
        {"GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n", plain(404, "Not Found", "not here")},
        {"GET /stream/ HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n\r\n",
         plain(404, "Not Found", "not in this library")},
        {"GET /stream/Films%2Fnope%zz HTTP/1.1\r\nHost: [::1]:" + std::to_string(port) + "\r\n\r\n",
         plain(404, "Not Found", "not in this library")},
        // An escaped slash and space are decoded; the query is no part of the id.
        {"GET /stream/Films%2FA%20b/c.mkv?k=x&t=1 HTTP/1.1\r\nhost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n",
         found(kLink)},
    };
    for (const auto& c : cases) EXPECT_EQ(test::ask(port, c.request), c.answer) << c.request;
    // This path in the very first request also shows that none of the earlier cases reached
    // Dropbox.
    EXPECT_NE(fake.service.requests().at(0).body.find(R"("path":"/Films/A b/c.mkv")"), std::string::npos);
}

TEST_F(LinkProxy, ALoopbackRequestNamingAnotherHostIsRefusedAsDNSRebindingWouldSendIt) {
    auto proxy = make();
    const std::string port = std::to_string(proxy->port());
    // Everything but the header line stays the same, so the header alone decides the answer.
    auto with = [&](const std::string& hostLine) {
        return test::ask(proxy->port(), "GET /stream/Films/Heat.mkv HTTP/1.1\r\n" + hostLine + "\r\n\r\n");
    };
    const std::string refused = plain(403, "Forbidden", "not for this network");
    EXPECT_EQ(with("Host: attacker.example:" + port), refused);
    EXPECT_EQ(with("Host: 127.0.0.1"), refused) << "the port belongs to the name";
    // A digit is put before the port, so 5000 would become 15000. The whole number has to match,
    // not just its ending.
    EXPECT_EQ(with("Host: 127.0.0.1:1" + port), refused);
    EXPECT_EQ(with("X-Other: 1"), refused) << "no Host at all";
    // The refusals come before any link is fetched.
    EXPECT_EQ(fake.service.count(), 0u);
    EXPECT_EQ(with("Host: LOCALHOST:" + port), found(kLink));
    // The key lets any caller through, whatever name it used.
    EXPECT_EQ(test::ask(proxy->port(), "GET /stream/Films/Heat.mkv?k=" + proxy->key() +
                                                " HTTP/1.1\r\nHost: media.example\r\n\r\n"),
              found(kLink));
}

TEST_F(LinkProxy, ALinkThatIsNoHttpsAddressOrAFailedFetchIsA502AndNothingIsCached) {
    auto proxy = make();
    // Changing the link between requests works because get() returns only once the answer is
    // complete, so no fetch is reading it.
    link = "javascript:alert(1)";
    auto answer = get(proxy->port(), "/stream/Films/Heat.mkv");
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 502 Error\r\n")) << answer;
    EXPECT_NE(answer.find("\r\n\r\nDropbox did not give a link: "), std::string::npos) << answer;
    link = "http://dl.example/plain";
    answer = get(proxy->port(), "/stream/Films/Heat.mkv");
    EXPECT_EQ(answer, plain(502, "Error", "Dropbox did not give a link: the link it gave is not an https address"));
    // Replaces the fixture's handler: from here on the fake answers with an error status instead
    // of a link.
    fake.api("files/get_temporary_link",
             test::FakeReply::json(R"({"error_summary":"path/not_found/","error":{".tag":"path"}})", 409));
    answer = get(proxy->port(), "/stream/Films/Heat.mkv");
    // The expected text is built by the same error type the proxy reports, so rewording that
    // description does not break this test.
    const std::string description =
        DropboxAPI::Err::http(409, R"({"error_summary":"path/not_found/","error":{".tag":"path"}})").description();
    EXPECT_EQ(answer, plain(502, "Error", "Dropbox did not give a link: " + description));
    EXPECT_EQ(fake.service.count(), 3u) << "each failure asked again";
}

// Every interface by default (the televisions fetch through it); 127.0.0.1
// alone for a test instance, also on the free port a busy one gives way to.
TEST_F(LinkProxy, ListensWhereItIsAsked) {
    auto everywhere = make();
    auto sockets = test::listeningOn(everywhere->port());
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_FALSE(sockets[0].loopback) << sockets[0].address;
    // No token and an empty session are enough, since only the listening sockets are looked at and
    // no link is fetched.
    auto factory = [] { return DropboxAPI([] { return std::optional<std::string>(); }, {}); };
    // The first round gets a free port directly. The second asks for a port that is already taken
    // and so goes through the fallback, which must keep to loopback as well.
    for (std::uint16_t asked : {std::uint16_t{0}, everywhere->port()}) {
        DropboxLinkProxy local(factory, clock);
        local.start(asked, DropboxLinkProxy::Listen::loopbackOnly);
        ASSERT_NE(local.port(), 0);
        sockets = test::listeningOn(local.port());
        ASSERT_EQ(sockets.size(), 1u) << asked;
        // Loopback's four bytes 7F 00 00 01 in hex and in reverse order, the form Linux gives on a
        // little-endian machine.
        EXPECT_EQ(sockets[0].address, "0100007F") << asked;
    }
}

TEST_F(LinkProxy, ABusyPortMovesToAFreeOneWithItsLineAndStopEndsListening) {
    auto first = make();
    DropboxLinkProxy second([] { return DropboxAPI([] { return std::optional<std::string>(); }, {}); }, clock);
    second.start(first->port());
    EXPECT_NE(second.port(), 0);
    EXPECT_NE(second.port(), first->port());
    const std::string expected = "ORLEN_DROPBOX proxy: port " + std::to_string(first->port()) +
                                 " was busy (another copy of Orlen); listening on " + std::to_string(second.port()) +
                                 " instead";
    // Comparing the whole list shows that the first proxy, which got its port without trouble,
    // logged nothing.
    EXPECT_EQ(logLines(), std::vector<std::string>{expected});
    // Saved now because port() returns 0 after stop().
    const auto port = first->port();
    first->stop();
    EXPECT_EQ(first->port(), 0);
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
    EXPECT_TRUE(ec) << "nothing listens after stop()";
}

TEST_F(LinkProxy, AnEndlessHeadBlocksNoOneAndIsClosedAtItsDeadline) {
    // The limits are the number of connections and the seconds a head may take.
    auto proxy = make({64, 0.5});
    test::ProxyClient stalled(proxy->port());
    // The blank line that ends a head is never sent, so the proxy keeps waiting for the rest.
    stalled.send("GET /stream/Films/Heat.mkv HTTP/1.1\r\nX-Slow: ");
    EXPECT_EQ(get(proxy->port(), "/stream/Films/Heat.mkv"), found(kLink));
    EXPECT_TRUE(stalled.closedSilently()) << "closed at the head's deadline without an answer";
}

TEST_F(LinkProxy, ConnectionsBeyondTheLimitAreClosedAtAccept) {
    auto proxy = make({2, 30});
    // Held by pointer so that the test can close this connection early and free its place.
    auto idle1 = std::make_unique<test::ProxyClient>(proxy->port());
    test::ProxyClient idle2(proxy->port());
    // The proxy accepts in arrival order: the third connection finds both
    // places taken and is closed at once (a held one would wait 30 s for its
    // head). It sends nothing, so that no write meets the closed socket.
    test::ProxyClient over(proxy->port());
    // The wait is shorter than the 30 s head deadline, so a connection closed only by that
    // deadline would not pass.
    EXPECT_TRUE(over.closedSilently(20));
    idle1.reset();
    std::string answer;
    // The proxy notices the closed connection in its own time, so the first attempts may still
    // find both places taken.
    for (int attempt = 0; attempt < 200 && answer != found(kLink); ++attempt)
        answer = get(proxy->port(), "/stream/Films/Heat.mkv");
    EXPECT_EQ(answer, found(kLink)) << "a closed connection frees its place";
}

// The proxy goes while a link fetch waits on a Dropbox that never answers, on
// a client that would wait far longer: the fetch is let go at once and its
// thread joined, and the caller is answered nothing.
TEST(LinkProxyEnd, AProxyGoneWhileItsLinkFetchWaitsEndsTheFetchAtOnce) {
    constexpr double longWait = 600;
    test::SilentListener silent;
    ASSERT_FALSE(silent.origin().empty());
    // With waits of 600 s, no timeout can end the fetch within the 30 s allowed below. Only the
    // proxy's own end can.
    HttpClient::Options patient;
    patient.connectTimeout = longWait;
    patient.idleTimeout = longWait;
    DropboxSession session{std::make_shared<HttpClient>(patient), *ServiceBase::parse(silent.origin())};
    // Taken before the proxy exists, so threads already running are not counted against it.
    const auto before = test::threadNames();
    auto proxy = std::make_unique<DropboxLinkProxy>(
        [session] { return DropboxAPI([] { return std::optional<std::string>("tok"); }, session, longWait); },
        std::make_shared<ManualClock>());
    proxy->setAllowed({"Films/Heat.mkv"});
    proxy->start(0, DropboxLinkProxy::Listen::loopbackOnly);
    const std::uint16_t port = proxy->port();
    ASSERT_NE(port, 0);
    test::ProxyClient caller(port);
    // The Host line is needed: without it this keyless request would be refused and no fetch would
    // start.
    caller.send("GET /stream/Films/Heat.mkv HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
    // The fetch must have reached the listener before the proxy is destroyed, or the test would
    // pass without ending anything.
    ASSERT_TRUE(test::pollFor([&] { return silent.pending(); }));

    const auto start = std::chrono::steady_clock::now();
    proxy.reset();
    // A generous bound for a slow machine, yet far below the 600 s the client would wait.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30);
    EXPECT_EQ(test::threadsLeft(before, "orlen.dbx.link"), std::vector<std::string>{})
        << "threads of the proxy still run";
    EXPECT_TRUE(silent.firstLetGo()) << "the link fetch still waits for its answer";
    EXPECT_TRUE(caller.closedSilently()) << "the ended fetch answered its caller";
}

}  // namespace
}  // namespace orlen
