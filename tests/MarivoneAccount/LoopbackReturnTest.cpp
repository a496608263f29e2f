// The loopback return listener: its rules on request heads, its pages and
// answers, and a real listener on 127.0.0.1 against raw sockets (split and
// oversized heads, a crowd of connections, idle ones), its lifetime and its
// replacement by a newer server; and the preflight's rules.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "MarivoneAccount/MarivoneLoopbackPreflight.hpp"
#include "MarivoneAccount/MarivoneLoopbackReturn.hpp"
#include "MarivoneAccountSelftest/MarivoneLoopbackSelftest.hpp"
#include "Platform/HttpClient.hpp"
#include "support/FakeAccountService.hpp"
#include "support/LoopWaits.hpp"
#include "support/SilentListener.hpp"

namespace orlen::accounttest {
namespace {

using marivone::LoopbackPreflight;
using marivone::MarivoneLoopbackPreflight;
using marivone::MarivoneLoopbackReturn;
using Kind = MarivoneLoopbackReturn::Request::Kind;
using Verdict = MarivoneLoopbackReturn::Request;
using Page = MarivoneLoopbackReturn::Page;

// A raw client socket on 127.0.0.1, closed with the object.
class Client {
public:
    explicit Client(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval limit{30, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The result is kept instead of asserted, because several tests connect again and again
        // until the refusal shows that the listener is closed.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    bool connected() const { return connected_; }
    // The server has closed its side (or never accepted it).
    bool ended() const {
        char byte;
        // Peeks without blocking, so nothing is taken from a later readAll. Zero means an orderly
        // close and EAGAIN an open connection with nothing to read; another error, such as a
        // reset, counts as ended, while a waiting byte does not.
        const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            // The kernel may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
            // write to a closed connection into an error; otherwise SIGPIPE would end the test
            // process.
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // Everything until the server closes (or the 30 s receive limit).
    std::string readAll() {
        std::string out;
        char buffer[65536];
        // A close, an error and the receive limit all end the loop alike, so an empty result alone
        // doesn't say which it was; the idle test also measures the time.
        for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
        return out;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// Builds a head as the verdict takes it, without the closing blank line. Bytes meant for a socket
// come from the fixture's request instead, which adds that line.
std::string head(std::string_view line, std::string_view host) {
    return std::string(line) + "\r\nHost: " + std::string(host) + "\r\nAccept: */*";
}

TEST(LoopbackReturnRules, SelftestsPass) {
    // Each selftest answers a list that is empty on success, so comparing with an empty vector
    // prints the failed entries.
    EXPECT_EQ(marivone::loopbackReturnSelftest(), std::vector<std::string>{});
    HttpClient http;
    EXPECT_EQ(marivone::loopbackLiveSelftest(http, 10), std::vector<std::string>{});
}

// The cases fix the order of the checks. Method, path, version and Host come first and give
// notForUs even when the state is right; then the state, where a missing, valueless or differently
// cased one gives wrongState; only then the code and the error.
TEST(LoopbackReturnRules, VerdictTable) {
    // The Host value the listener expects, port included: the same address with port 50124 is not
    // for us.
    const std::string h = "127.0.0.1:50123";
    struct Case {
        std::string head;
        Verdict expected;
    };
    // Values are split before they are decoded, so a%2Bb%26c gives a+b&c, and the path is decoded
    // before it is compared, so %2D matches the hyphen. An empty code counts as none, which lets
    // error=x through. The description wins over the error when both are there, and an empty
    // description still hides the error: that pair gives notForUs. Of two codes the first counts.
    const std::vector<Case> cases = {
        {head("GET /marivone-auth?state=S1&code=c HTTP/1.1", h), {Kind::code, "c"}},
        {head("GET /marivone-auth?state=S2&code=c HTTP/1.1", h), {Kind::wrongState, ""}},
        {head("GET /marivone-auth?code=c HTTP/1.1", h), {Kind::wrongState, ""}},
        {head("GET /marivone-auth?state&code=c HTTP/1.1", h), {Kind::wrongState, ""}},
        {head("GET /marivone-auth?state=s1&code=c HTTP/1.1", h), {Kind::wrongState, ""}},
        {head("GET /marivone-auth?state=S1&code=c HTTP/1.1", "evil.example:50123"), {Kind::notForUs, ""}},
        {head("GET /marivone-auth?state=S1&code=c HTTP/1.1", "127.0.0.1:50124"), {Kind::notForUs, ""}},
        {head("POST /marivone-auth?state=S1&code=c HTTP/1.1", h), {Kind::notForUs, ""}},
        {head("get /marivone-auth?state=S1&code=c HTTP/1.1", h), {Kind::notForUs, ""}},
        {head("GET /marivone-authx?state=S1&code=c HTTP/1.1", h), {Kind::notForUs, ""}},
        {head("GET /marivone-auth/?state=S1&code=c HTTP/1.1", h), {Kind::notForUs, ""}},
        {head("GET /marivone%2Dauth?state=S1&code=c HTTP/1.1", h), {Kind::code, "c"}},
        {head("GET /marivone-auth?state=S1&error=access_denied HTTP/1.1", h), {Kind::hubError, "access_denied"}},
        {head("GET /marivone-auth?state=S1&error=x&error_description=The+user+said+no HTTP/1.1", h),
         {Kind::hubError, "The user said no"}},
        {head("GET /marivone-auth?state=S1 HTTP/1.1", h), {Kind::notForUs, ""}},
        {head("GET /marivone-auth?state=S1&code=&error=x HTTP/1.1", h), {Kind::hubError, "x"}},
        {head("GET /marivone-auth?state=S1&error_description=&error=x HTTP/1.1", h), {Kind::notForUs, ""}},
        {head("GET /marivone-auth?state=S1&error= HTTP/1.1", h), {Kind::notForUs, ""}},
        {head("GET /marivone-auth?state=S1&code=a%2Bb%26c HTTP/1.1", h), {Kind::code, "a+b&c"}},
        {head("GET /marivone-auth?state=S1&code=first&code=second HTTP/1.1", h), {Kind::code, "first"}},
        // Host: any letter case in name and value, padded; only the first counts.
        {"GET /marivone-auth?state=S1&code=c HTTP/1.1\r\nHOST: \t 127.0.0.1:50123  \r\n", {Kind::code, "c"}},
        {"GET /marivone-auth?state=S1&code=c HTTP/1.1\r\nAccept: */*", {Kind::notForUs, ""}},
        {"GET /marivone-auth?state=S1&code=c HTTP/1.1\r\nHost: evil.example\r\nHost: 127.0.0.1:50123",
         {Kind::notForUs, ""}},
        // The request line: HTTP/1.0 and extra spaces pass, a fourth part does not.
        {head("GET /marivone-auth?state=S1&code=c HTTP/1.0", h), {Kind::code, "c"}},
        {head("GET   /marivone-auth?state=S1&code=c    HTTP/1.1", h), {Kind::code, "c"}},
        {head("GET /marivone-auth?state=S1&code=c HTTP/1.1 extra", h), {Kind::notForUs, ""}},
        {head("GET /marivone-auth?state=S1&code=c HTTP/2", h), {Kind::notForUs, ""}},
        {"", {Kind::notForUs, ""}},
    };
    for (const auto& c : cases) {
        const Verdict got = MarivoneLoopbackReturn::verdict(c.head, "S1", h);
        // Kind and text are compared apart, each with the head as its message, so a failure names
        // the case that broke.
        EXPECT_EQ(got.kind, c.expected.kind) << c.head;
        EXPECT_EQ(got.text, c.expected.text) << c.head;
    }
}

TEST(LoopbackReturnRules, PagesEscapeTheNameAndCarryTheirTexts) {
    struct Case {
        Page page;
        std::string title, paragraph, bodyClass, mark;
    };
    // The escaped form of the name passed in below. It has to appear in the title, the heading and
    // the paragraph alike, since each of them goes into HTML.
    const std::string n = "&lt;b&gt;Tom&#39;s &amp; &quot;Co&quot;&lt;/b&gt;";
    const std::vector<Case> cases = {
        {Page::signedIn, "You\u2019re signed in to " + n, "You can close this tab and go back to " + n + ".", "ok",
         "M14 23.5l6 6 11-13"},
        {Page::didNotFinish, "Sign-in didn\u2019t finish",
         "Go back to " + n + " and choose Continue with Marivone again.", "warn", "M16 16l13 13M29 16L16 29"},
        {Page::notThisSignIn, "This link isn\u2019t for this sign-in", "Go back to " + n + " and start the sign-in there.",
         "warn", "M22.5 14v10M22.5 30v.5"},
    };
    for (const auto& c : cases) {
        const std::string page = MarivoneLoopbackReturn::page(c.page, "<b>Tom's & \"Co\"</b>");
        // The name is the only source of this tag, so finding it anywhere would mean that one
        // place skipped the escaping.
        EXPECT_EQ(page.find("<b>"), std::string::npos);
        EXPECT_NE(page.find("<title>" + c.title + "</title>"), std::string::npos) << page;
        EXPECT_NE(page.find("<h1>" + c.title + "</h1>"), std::string::npos);
        EXPECT_NE(page.find("<p>" + c.paragraph + "</p>"), std::string::npos);
        EXPECT_NE(page.find("<body class=\"" + c.bodyClass + "\">"), std::string::npos);
        EXPECT_NE(page.find("d=\"" + c.mark + "\""), std::string::npos);
        // The script swaps the tab's address for the bare path, so the state and the code don't
        // stay in the address bar or in that history entry.
        EXPECT_NE(page.find("history.replaceState(null,\"\",\"/marivone-auth\")"), std::string::npos);
        EXPECT_NE(page.find("prefers-color-scheme:dark"), std::string::npos);
        EXPECT_TRUE(page.starts_with("<!doctype html><html lang=\"en\">"));
    }
}

TEST(LoopbackReturnRules, AnswerHeadLines) {
    // The last letter takes two bytes in UTF-8, so four characters make a Content-Length of 5.
    // Counting characters would cut the page short in the browser.
    const std::string body = "caf\u00e9";
    EXPECT_EQ(MarivoneLoopbackReturn::response(410, body),
              "HTTP/1.1 410 Gone\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 5\r\n"
              "Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nX-Content-Type-Options: nosniff\r\n"
              "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'\r\n"
              "Connection: close\r\n\r\ncaf\u00e9");
}

// A 400 reads refused with or without a Location. A status from 300 to 399 reads allowed only when
// it leads to the hub's login page or back to the callback with a query; the rest is unknown.
TEST(LoopbackPreflightRules, VerdictTable) {
    const std::string hub = "https://hub.example";
    const std::string callback = "http://127.0.0.1:50123/marivone-auth";
    struct Case {
        int status;
        std::optional<std::string> location;
        LoopbackPreflight expected;
    };
    // The login path must match exactly, so /login/ and /Login are unknown while a query after
    // /login is ignored. Scheme and port belong to the origin: http, or port 8443, is another
    // site. The callback needs its own port and a query; the bare callback is unknown.
    const std::vector<Case> cases = {
        {400, "/login", LoopbackPreflight::refused},
        {400, std::nullopt, LoopbackPreflight::refused},
        {300, "/login?x=1", LoopbackPreflight::allowed},
        {399, "/login", LoopbackPreflight::allowed},
        {301, "https://hub.example/login?next=1", LoopbackPreflight::allowed},
        {302, "/login/", LoopbackPreflight::unknown},
        {302, "/Login", LoopbackPreflight::unknown},
        {302, "https://hub.example:8443/login", LoopbackPreflight::unknown},
        {302, "http://hub.example/login", LoopbackPreflight::unknown},
        {302, "http://127.0.0.1:50123/marivone-auth", LoopbackPreflight::unknown},
        {302, "http://127.0.0.1:50123/marivone-auth?state=S1&code=c", LoopbackPreflight::allowed},
        {302, "http://127.0.0.1:50124/marivone-auth?state=S1", LoopbackPreflight::unknown},
        {200, "/login", LoopbackPreflight::unknown},
        {299, "/login", LoopbackPreflight::unknown},
        {401, "/login", LoopbackPreflight::unknown},
        {0, "/login", LoopbackPreflight::unknown},
        {302, std::nullopt, LoopbackPreflight::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MarivoneLoopbackPreflight::verdict(c.status, c.location, hub, callback), c.expected)
            << c.status << " " << c.location.value_or("(none)");
    // A hub with a port: the same port is its origin.
    EXPECT_EQ(MarivoneLoopbackPreflight::verdict(302, "/login", "http://127.0.0.1:8080", callback),
              LoopbackPreflight::allowed);
    // Without a port, http means port 80, which is not the hub's 8080.
    EXPECT_EQ(MarivoneLoopbackPreflight::verdict(302, "http://127.0.0.1/login", "http://127.0.0.1:8080", callback),
              LoopbackPreflight::unknown);
}

// A real server over its own io_context thread, with what its owner saw.
class LoopbackServer : public ::testing::Test {
protected:
    // Shared between the test and the handlers, which hold it by shared_ptr, so a handler that
    // runs late still has somewhere to write. The handlers run off the test's thread, hence the
    // lock.
    struct Seen {
        std::mutex lock;
        std::vector<std::string> codes;
        // One entry for each call of the end handler. An error from the service comes in the
        // second value; both empty means that the server ended without one, as when it was
        // replaced or its lifetime ran out.
        std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> answers;
        // Two layers: the outer one is empty until the ready handler has run, the inner one is
        // empty when it ran without an address.
        std::optional<std::optional<std::string>> address;
        MarivoneLoopbackReturn::Reply reply;
        // The code handler replies true at once.
        bool autoReply = false;
    };

    // The work guard keeps run() from returning while there is nothing to do yet; without it the
    // thread could finish before the first server starts.
    LoopbackServer() : work_(boost::asio::make_work_guard(context_)), thread_([this] { context_.run(); }) {}
    ~LoopbackServer() override {
        // The server is retired while its context can still run. The thread must be joined before
        // the members go, because run() uses the context and destroying a joinable std::thread
        // ends the process.
        slot_.retireCurrent();
        work_.reset();
        context_.stop();
        thread_.join();
    }

    std::shared_ptr<MarivoneLoopbackReturn> make(const std::shared_ptr<Seen>& seen, double lifetime = 600,
                                                 std::string state = "S1") {
        return MarivoneLoopbackReturn::make(
            slot_, context_.get_executor(), std::move(state), "Orlen Player", lifetime,
            [seen](std::string code, MarivoneLoopbackReturn::Reply reply) {
                std::lock_guard g(seen->lock);
                seen->codes.push_back(std::move(code));
                // Has to come before the move below, which leaves this parameter without a usable
                // function.
                if (seen->autoReply) reply(true);
                seen->reply = std::move(reply);
            },
            [seen](std::optional<std::string> a, std::optional<std::string> b) {
                std::lock_guard g(seen->lock);
                seen->answers.emplace_back(std::move(a), std::move(b));
            });
    }

    // Starts the server and answers its port (0 without an address).
    std::uint16_t start(const std::shared_ptr<MarivoneLoopbackReturn>& server, const std::shared_ptr<Seen>& seen) {
        server->start([seen](std::optional<std::string> address) {
            std::lock_guard g(seen->lock);
            seen->address = std::move(address);
        });
        // The address arrives through a handler, possibly on the context's thread, so the test
        // polls for it under the lock.
        EXPECT_TRUE(test::pollFor([&] {
            std::lock_guard g(seen->lock);
            return seen->address.has_value();
        }));
        std::lock_guard g(seen->lock);
        if (!seen->address || !*seen->address) return 0;
        const std::string& a = **seen->address;
        EXPECT_TRUE(a.starts_with("http://127.0.0.1:")) << a;
        EXPECT_TRUE(a.ends_with("/marivone-auth")) << a;
        return static_cast<std::uint16_t>(std::stoi(a.substr(17)));
    }

    // The Host line carries the listener's actual port, since the verdict compares it whole. The
    // blank line at the end completes the head.
    static std::string request(std::uint16_t port, const std::string& line) {
        return line + "\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    }

    static std::string exchange(std::uint16_t port, const std::string& bytes) {
        Client c(port);
        // A marker of its own keeps a failed connect or send apart from an empty string, which
        // stands for a connection that was taken and then closed without an answer.
        if (!c.connected() || !c.send(bytes)) return "<not connected>";
        return c.readAll();
    }

    // Without a line end, find gives npos and the whole answer is returned, so a malformed one
    // shows up in the failure message.
    static std::string status(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

    // The context and its guard must stand above the thread, which enters run() as soon as it is
    // constructed.
    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::thread thread_;
    MarivoneLoopbackReturn::Current slot_;
};

TEST_F(LoopbackServer, AReturnIsJudgedHandedOverAndAnswered) {
    auto seen = std::make_shared<Seen>();
    auto server = make(seen);
    const auto port = start(server, seen);
    ASSERT_NE(port, 0);

    const auto notForUs = exchange(port, request(port, "GET /favicon.ico HTTP/1.1"));
    EXPECT_EQ(notForUs, MarivoneLoopbackReturn::response(404, ""));
    EXPECT_NE(notForUs.find("Content-Length: 0\r\n"), std::string::npos);
    // The port is right and only the name is foreign. The answer must be the plain 404, so that a
    // page reaching the listener under another host name learns nothing of the sign-in.
    const auto rebinding = exchange(port, "GET /marivone-auth?state=S1&code=c HTTP/1.1\r\nHost: evil.example:" +
                                              std::to_string(port) + "\r\n\r\n");
    EXPECT_EQ(status(rebinding), "HTTP/1.1 404 Not Found");
    // A wrong state gets a page but doesn't end the sign-in: the same listener still takes the
    // right return below.
    const auto wrong = exchange(port, request(port, "GET /marivone-auth?state=S2&code=c HTTP/1.1"));
    EXPECT_EQ(wrong, MarivoneLoopbackReturn::response(400, MarivoneLoopbackReturn::page(Page::notThisSignIn, "Orlen Player")));

    Client tab(port);
    ASSERT_TRUE(tab.send(request(port, "GET /marivone-auth?state=S1&code=the-code HTTP/1.1")));
    ASSERT_TRUE(test::pollFor([&] {
        std::lock_guard g(seen->lock);
        return seen->reply != nullptr;
    }));
    // Handing over the code already ends the server and frees the slot, before the owner has
    // replied.
    EXPECT_TRUE(server->isDone());
    EXPECT_FALSE(server->isCurrent());
    // The listener is closed while the tab waits for its page.
    ASSERT_TRUE(test::pollFor([&] { return !Client(port).connected(); }));
    // The tab's connection was accepted earlier, so it outlives the listener and gets its page
    // only now, when the owner reports success.
    seen->reply(true);
    EXPECT_EQ(tab.readAll(),
              MarivoneLoopbackReturn::response(200, MarivoneLoopbackReturn::page(Page::signedIn, "Orlen Player")));
    std::lock_guard g(seen->lock);
    EXPECT_EQ(seen->codes, std::vector<std::string>{"the-code"});
    // A return with a code goes to the code handler alone; the end handler must not report the
    // same sign-in a second time.
    EXPECT_TRUE(seen->answers.empty());
}

TEST_F(LoopbackServer, AFailedExchangeAnswersDidNotFinish) {
    auto seen = std::make_shared<Seen>();
    auto server = make(seen);
    const auto port = start(server, seen);
    Client tab(port);
    ASSERT_TRUE(tab.send(request(port, "GET /marivone-auth?state=S1&code=c HTTP/1.1")));
    ASSERT_TRUE(test::pollFor([&] {
        std::lock_guard g(seen->lock);
        return seen->reply != nullptr;
    }));
    // Called from a thread that is neither the test's nor the context's, because an owner may
    // finish its exchange anywhere. Joining first means the reply has returned before the tab is
    // read.
    std::thread([reply = seen->reply] { reply(false); }).join();
    EXPECT_EQ(status(tab.readAll()), "HTTP/1.1 400 Bad Request");
}

TEST_F(LoopbackServer, TheServicesErrorEndsTheSignInWithItsSentence) {
    auto seen = std::make_shared<Seen>();
    auto server = make(seen);
    const auto port = start(server, seen);
    const auto answer = exchange(port, request(port, "GET /marivone-auth?state=S1&error=access_denied HTTP/1.1"));
    EXPECT_EQ(answer,
              MarivoneLoopbackReturn::response(400, MarivoneLoopbackReturn::page(Page::didNotFinish, "Orlen Player")));
    // Having the page doesn't prove that the owner's handler has run, so the test waits for it.
    ASSERT_TRUE(test::pollFor([&] {
        std::lock_guard g(seen->lock);
        return !seen->answers.empty();
    }));
    std::lock_guard g(seen->lock);
    ASSERT_EQ(seen->answers.size(), 1u);
    EXPECT_EQ(seen->answers[0].first, std::nullopt);
    // The owner gets the service's text, while the page in the tab shows only the general
    // sentence.
    EXPECT_EQ(seen->answers[0].second, std::optional<std::string>("access_denied"));
    EXPECT_TRUE(seen->codes.empty());
}

TEST_F(LoopbackServer, AReturnAfterTheEndIsGone) {
    auto seen = std::make_shared<Seen>();
    auto server = make(seen);
    const auto port = start(server, seen);
    // The owner claims the end; the listener still runs until it closes it.
    ASSERT_TRUE(server->claimEnd());
    const auto answer = exchange(port, request(port, "GET /marivone-auth?state=S1&code=c HTTP/1.1"));
    EXPECT_EQ(answer,
              MarivoneLoopbackReturn::response(410, MarivoneLoopbackReturn::page(Page::notThisSignIn, "Orlen Player")));
    std::lock_guard g(seen->lock);
    EXPECT_TRUE(seen->codes.empty());
    EXPECT_TRUE(seen->answers.empty());
}

TEST_F(LoopbackServer, HeadsAreAssembledAndBoundedAt16384Bytes) {
    auto seen = std::make_shared<Seen>();
    auto server = make(seen);
    const auto port = start(server, seen);
    {
        // Split over three sends, the blank line itself split.
        Client c(port);
        const std::string whole = request(port, "GET /marivone-auth?state=S2&code=c HTTP/1.1");
        ASSERT_TRUE(c.send(whole.substr(0, 10)));
        // Takes all but the first 10 and the last 2 bytes. The head ends in CR LF CR LF, so this
        // send stops after the first pair and the next brings the second; the search for the blank
        // line has to span receives.
        ASSERT_TRUE(c.send(whole.substr(10, whole.size() - 12)));
        ASSERT_TRUE(c.send(whole.substr(whole.size() - 2)));
        EXPECT_EQ(status(c.readAll()), "HTTP/1.1 400 Bad Request");
    }
    {
        // 16,385 bytes without a blank line: dropped, no answer.
        Client c(port);
        const std::string line = "GET /x HTTP/1.1\r\nX: ";
        // The opening is 20 bytes long, so 16,365 letters bring the total to 16,385, one byte past
        // the bound.
        ASSERT_TRUE(c.send(line + std::string(16385 - line.size(), 'a')));
        EXPECT_EQ(c.readAll(), "");
    }
    {
        // The blank line arrives in the receive that crosses 16,384 bytes.
        Client c(port);
        std::string bytes = "GET /marivone-auth?state=S2 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX: ";
        // Pads to 16,380 bytes. With the 10 letters and the blank line the total is 16,394, and
        // the blank line starts at 16,390, out of reach of the first receive. The answer shows
        // that a complete head is accepted before the bound is applied.
        bytes += std::string(16380 - bytes.size(), 'a');
        // Receives take at most 16,384 bytes: the second one brings the
        // blank line past the bound.
        ASSERT_TRUE(c.send(bytes + std::string(10, 'b') + "\r\n\r\n"));
        EXPECT_EQ(status(c.readAll()), "HTTP/1.1 400 Bad Request");
    }
}

TEST_F(LoopbackServer, ACrowdGetsSixteenPlacesAndTheReturnStillComesThrough) {
    auto seen = std::make_shared<Seen>();
    // The exchange below blocks this thread until the server closes, so nobody else could call the
    // reply.
    seen->autoReply = true;
    auto server = make(seen);
    const auto port = start(server, seen);
    std::vector<std::unique_ptr<Client>> crowd;
    // The kernel completes connections from its backlog, so a client can count as connected before
    // the server has accepted or dropped it; hence the count of ended ones instead of refused
    // ones.
    for (int i = 0; i < 1000; ++i) crowd.push_back(std::make_unique<Client>(port));
    auto ended = [&] {
        return std::count_if(crowd.begin(), crowd.end(), [](auto& c) { return c->ended(); });
    };
    // Every connection beyond the sixteenth is closed at once; sixteen stay.
    ASSERT_TRUE(test::pollFor([&] { return ended() >= 1000 - 16; })) << ended();
    // The poll above accepts 984 or more; the exact count then shows that the sixteen places were
    // kept.
    EXPECT_EQ(ended(), 1000 - 16);
    // The sixteen never send; the return still comes through once their
    // ten seconds are over.
    std::string answer;
    ASSERT_TRUE(test::pollFor([&] {
        answer = exchange(port, request(port, "GET /marivone-auth?state=S1&code=c HTTP/1.1"));
        // While the places are taken, an attempt is closed unanswered and reads empty, so the poll
        // tries again with a new connection.
        return !answer.empty();
    })) << answer;
    EXPECT_EQ(status(answer), "HTTP/1.1 200 OK");
    EXPECT_EQ(ended(), 1000);
    std::lock_guard g(seen->lock);
    EXPECT_EQ(seen->codes, std::vector<std::string>{"c"});
}

TEST_F(LoopbackServer, AnIdleConnectionIsClosedAfterTenSeconds) {
    auto seen = std::make_shared<Seen>();
    auto server = make(seen);
    const auto port = start(server, seen);
    Client idle(port);
    ASSERT_TRUE(idle.connected());
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(idle.readAll(), "");
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // The lower bound shows that the server waited before it closed. The upper one stays below the
    // client's own 30 s receive limit, which would also give an empty result.
    EXPECT_GE(waited, 9.5);
    EXPECT_LT(waited, 29.0);
}

TEST_F(LoopbackServer, ANewerServerEndsTheEarlierOneBeforeItListens) {
    auto first = std::make_shared<Seen>();
    auto server1 = make(first);
    const auto port1 = start(server1, first);
    ASSERT_NE(port1, 0);
    auto second = std::make_shared<Seen>();
    // Both servers are made on the same slot, which is how starting this one finds and ends the
    // first. Its state differs too, so they are separate sign-ins.
    auto server2 = make(second, 600, "S2");
    // The ready handler of the second sees the first already answered.
    bool firstAnsweredBeforeReady = false;
    server2->start([&, first, second](std::optional<std::string> address) {
        {
            std::lock_guard g(first->lock);
            // Set before the address and read by the test only after it has seen the address under
            // the lock, so the plain bool needs no guard of its own.
            firstAnsweredBeforeReady = first->answers.size() == 1;
        }
        std::lock_guard g(second->lock);
        second->address = std::move(address);
    });
    ASSERT_TRUE(test::pollFor([&] {
        std::lock_guard g(second->lock);
        return second->address.has_value();
    }));
    EXPECT_TRUE(firstAnsweredBeforeReady);
    {
        std::lock_guard g(first->lock);
        ASSERT_EQ(first->answers.size(), 1u);
        EXPECT_EQ(first->answers[0], std::make_pair(std::optional<std::string>{}, std::optional<std::string>{}));
    }
    EXPECT_TRUE(server2->isCurrent());
    EXPECT_FALSE(server1->isCurrent());
    ASSERT_TRUE(test::pollFor([&] { return !Client(port1).connected(); }));

    // The end handler must have run by the time this returns, as the next lines check without
    // polling. It takes the same lock, so the lock may only be taken afterwards.
    slot_.retireCurrent();
    std::lock_guard g(second->lock);
    ASSERT_EQ(second->answers.size(), 1u);
    EXPECT_EQ(second->answers[0], std::make_pair(std::optional<std::string>{}, std::optional<std::string>{}));
}

TEST_F(LoopbackServer, ALifetimeOverEndsTheServerAndRefusesConnections) {
    auto seen = std::make_shared<Seen>();
    auto server = make(seen, 5);
    // Taken before the start, so the measured time includes the whole lifetime of 5 s; the check
    // for 4.9 leaves a little room for timer rounding.
    const auto began = std::chrono::steady_clock::now();
    const auto port = start(server, seen);
    ASSERT_NE(port, 0);
    ASSERT_TRUE(test::pollFor([&] {
        std::lock_guard g(seen->lock);
        return !seen->answers.empty();
    }));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EXPECT_GE(waited, 4.9);
    {
        std::lock_guard g(seen->lock);
        // One entry only: running out of time ends the server once, with both values empty, as
        // being replaced does.
        ASSERT_EQ(seen->answers.size(), 1u);
        EXPECT_EQ(seen->answers[0], std::make_pair(std::optional<std::string>{}, std::optional<std::string>{}));
    }
    EXPECT_FALSE(server->isCurrent());
    ASSERT_TRUE(test::pollFor([&] { return !Client(port).connected(); }));
}

// The preflight against the tests' own service: the redirect is the answer
// (never followed to the listener), a refusal reads refused, silence unknown.
TEST_F(LoopbackServer, PreflightAsksTheServiceWithoutFollowingItsRedirect) {
    test::FakeAccountService hub;
    hub.addAccount("ann@example.com", "sync-ann");
    hub.serveSignIn("ann@example.com", 1.7e9);
    // A real listener with the state S1 used in the query, so a redirect that was followed would
    // arrive here as an accepted code.
    auto seen = std::make_shared<Seen>();
    auto server = make(seen);
    const auto port = start(server, seen);
    const std::string callback = "http://127.0.0.1:" + std::to_string(port) + "/marivone-auth";
    // Leaves out the code challenge, which the first call adds by hand and the second omits to get
    // a refusal from the service.
    const std::string query = HttpClient::query({{"app", "orlen"}, {"callback", callback}, {"state", "S1"}});
    HttpClient http;

    EXPECT_EQ(MarivoneLoopbackPreflight::run(
                  http, hub.origin() + "/native/authorize?" + query + "&code_challenge=x&code_challenge_method=S256",
                  hub.origin(), callback),
              LoopbackPreflight::allowed);
    // The service did issue one return link, so the allowed verdict came from reading a redirect
    // to the callback that carries a query.
    EXPECT_EQ(hub.returnLinks().size(), 1u);
    EXPECT_EQ(MarivoneLoopbackPreflight::run(http, hub.origin() + "/native/authorize?" + query, hub.origin(), callback),
              LoopbackPreflight::refused);
    {
        std::lock_guard g(seen->lock);
        EXPECT_TRUE(seen->codes.empty()) << "the preflight followed the redirect to the listener";
    }

    // A service that takes the connection and never answers.
    test::SilentListener silent;
    const std::string silentHub = silent.origin();
    ASSERT_FALSE(silentHub.empty());
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(MarivoneLoopbackPreflight::run(http, silentHub + "/native/authorize?" + query, silentHub, callback),
              LoopbackPreflight::unknown);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // The preflight has to give up by itself: at least 3.5 s shows that it waited for an answer,
    // and less than 20 s that a silent service can't hold up the sign-in for long.
    EXPECT_GE(waited, 3.5);
    EXPECT_LT(waited, 20.0);
}

}  // namespace
}  // namespace orlen::accounttest
