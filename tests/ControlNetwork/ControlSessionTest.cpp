// The server's connections byte by byte: framing over TLS with a client that
// writes exactly what it is given, the listener, connection bounds, the 10 s
// cut, and OpenSSL's own s_client for TLS versions and resumption.
#include <gtest/gtest.h>

#include <boost/system/system_error.hpp>

#include "ControlNetwork/ControlClient.hpp"
#include "MediaControl/PairingMessages.hpp"
#include "MediaControl/RequestSigner.hpp"
#include "ServerFixture.hpp"
#include "support/LoopWaits.hpp"
#include "support/TestEnv.hpp"
#include "support/WallNow.hpp"

namespace orlen {
namespace {

using test::LogLines;
using test::RawConnection;
using test::ServerRig;
using test::bodyOf;
using test::statusOf;

std::string exchange(std::uint16_t port, const std::string& bytes, bool tls = true) {
    RawConnection c(port, tls);
    EXPECT_TRUE(c.connected());
    c.send(bytes);
    return c.readAll();
}

std::string startBody() {
    return PairStartRequest{ControlBytes::base64URLEncoded(Bytes(16, 4)), "raw-phone", "Raw"}.toJson().dump();
}

TEST(ControlSession, FramingOverTLS) {
    ServerRig rig;
    const std::uint16_t port = rig.server->port();
    std::string body = startBody();

    // One byte per write.
    {
        RawConnection c(port, true);
        std::string request = "POST /pair/v1/start HTTP/1.1\r\ncontent-LENGTH: \t" + std::to_string(body.size()) +
                              "  \r\n\r\n" + body;
        for (char ch : request) ASSERT_TRUE(c.send(std::string(1, ch)));
        std::string answer = c.readAll();
        EXPECT_EQ(statusOf(answer), 200) << answer;
        EXPECT_NE(answer.find("Content-Type: application/json\r\n"), std::string::npos);
        EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
        EXPECT_EQ(answer.find("HTTP/1.1 200 OK\r\n"), 0u);
        EXPECT_NE(bodyOf(answer).find("\"serverNonce\""), std::string::npos);
    }

    struct Case {
        const char* name;
        std::string bytes;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"lower-case method routes as POST", "post /control/v1/state HTTP/1.1\r\n\r\n", 405,
         R"({"error":"method_not_allowed"})"},
        {"lower-case get reaches the verifier", "get /control/v1/state HTTP/1.0\r\n\r\n", 401,
         R"({"error":"missing_signature"})"},
        {"one word", "GET\r\n\r\n", 400, R"({"error":"malformed"})"},
        {"negative length", "POST /control/v1 HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 400, R"({"error":"malformed"})"},
        {"declared over 1 MiB", "POST /control/v1 HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", 413,
         R"({"error":"body_too_large"})"},
        {"pipelined: only the first", "GET /a HTTP/1.1\r\n\r\nGET /control/v1 HTTP/1.1\r\n\r\n", 404,
         R"({"error":"not_found"})"},
        {"8193 head bytes", "GET /x HTTP/1.1\r\nX: " + std::string(8193 - 19, 'a'), 431,
         R"({"error":"headers_too_large"})"},
    };
    for (const auto& c : cases) {
        std::string answer = exchange(port, c.bytes);
        EXPECT_EQ(statusOf(answer), c.status) << c.name << ": " << answer;
        EXPECT_EQ(bodyOf(answer), c.body) << c.name;
    }
}

// The lenient header forms a proxy might read another way: each is answered
// 400, logged and closed; the next connection is served as usual.
TEST(ControlSession, HeaderLinesAreReadStrictly) {
    LogLines log;
    ServerRig rig;
    const std::string body = startBody();
    const std::string length = std::to_string(body.size());
    const std::pair<std::string, std::string> forms[] = {
        {"Content-Length : " + length + "\r\n", "malformed (white space before a header's colon)"},
        {"Content-Length: " + length + "\r\nX-Note\r\n", "malformed (header line without a colon)"},
        {"Content-Length: " + length + "\r\nX-Note: a\r\n b\r\n", "malformed (folded header line)"},
    };
    for (const auto& [headers, why] : forms) {
        log.clear();
        RawConnection c(rig.server->port(), true);
        ASSERT_TRUE(c.send("POST /pair/v1/start HTTP/1.1\r\n" + headers + "\r\n" + body));
        std::string answer = c.readAll();
        EXPECT_EQ(statusOf(answer), 400) << why << ": " << answer;
        EXPECT_EQ(bodyOf(answer), R"({"error":"malformed"})") << why;
        EXPECT_TRUE(c.closedWithin(test::serverWaitCeiling)) << why;
        EXPECT_TRUE(log.hasStarting("refused request from 127.0.0.1:", ": " + why)) << why;
        EXPECT_FALSE(log.hasStarting("request POST")) << why << ": it was routed";
    }
    std::string answer = exchange(rig.server->port(), "POST /pair/v1/start HTTP/1.1\r\nContent-Length: " + length +
                                                          "\r\n\r\n" + body);
    EXPECT_EQ(statusOf(answer), 200) << answer;
}

TEST(ControlSession, HeadOf8192BytesWaitsForItsBlankLine) {
    ServerRig rig;
    RawConnection c(rig.server->port(), true);
    std::string head = "GET /x HTTP/1.1\r\nX: ";
    head += std::string(8192 - head.size(), 'a');
    ASSERT_EQ(head.size(), 8192u);
    c.send(head);
    EXPECT_EQ(c.readFor(0.5), "");
    c.send("\r\n\r\n");
    std::string answer = c.readAll();
    EXPECT_EQ(statusOf(answer), 404) << answer;
}

// The listener on any interface takes IPv4 connections as mapped IPv6 ones:
// the lines name each peer by its own address and port.
TEST(ControlSession, LinesNameThePeersAddressAndPort) {
    for (bool v6 : {false, true}) {
        LogLines log;
        ServerRig any(false, {0, false});
        RawConnection c(any.server->port(), false, v6);
        ASSERT_TRUE(c.connected()) << v6;
        const std::string peer = std::string(v6 ? "::1:" : "127.0.0.1:") + std::to_string(c.localPort());
        EXPECT_TRUE(log.waitForStarting("connection from " + peer)) << peer;
        c.send("GET /x HTTP/1.1\r\n\r\n");
        EXPECT_EQ(statusOf(c.readAll()), 404) << v6;
    }
}

TEST(ControlSession, PeerClosingEarlyIsLogged) {
    LogLines log;
    ServerRig rig(false);
    {
        RawConnection c(rig.server->port(), false);
        c.send("GET /partial HTTP/1.1\r\n");
    }
    EXPECT_TRUE(log.waitForStarting("closed by the other end with no request from 127.0.0.1:"));
}

TEST(ControlSession, FailedTLSHandshakesAreLoggedAndClosed) {
    LogLines log;
    ServerRig rig;
    struct Case {
        const char* name;
        std::string bytes;  // sent in plain text to the TLS listener
        std::string line;   // how the log line starts
        bool reset = false; // the client then resets the connection
    };
    const Case cases[] = {
        {"plain HTTP", "GET /control/v1/state HTTP/1.1\r\n\r\n", "connection ended before any request from 127.0.0.1:"},
        {"half a record header", std::string("\x16\x03", 2), "closed by the other end with no request from 127.0.0.1:"},
        {"nothing", "", "closed by the other end with no request from 127.0.0.1:"},
        {"half a record header, then a reset", std::string("\x16\x03", 2),
         "connection ended before any request from 127.0.0.1:", true},
    };
    for (const auto& c : cases) {
        log.clear();
        {
            RawConnection raw(rig.server->port(), false);
            ASSERT_TRUE(raw.connected()) << c.name;
            if (!c.bytes.empty()) raw.send(c.bytes);
            if (c.bytes.size() > 2) {
                EXPECT_TRUE(raw.closedWithin(test::serverWaitCeiling)) << c.name;
            }
            if (c.reset) raw.reset();
        }
        EXPECT_TRUE(log.waitForStarting(c.line)) << c.name;
    }
    // The listener still serves a real client afterwards.
    EXPECT_EQ(statusOf(exchange(rig.server->port(), "GET /x HTTP/1.1\r\n\r\n")), 404);
}

TEST(ControlSession, ListenerPortsAndAddresses) {
    ServerRig idle(false, {0, true}, false);
    EXPECT_EQ(idle.server->port(), 0);
    idle.server->stop();  // before start: nothing happens

    // Any interface: IPv6 with IPv4 too (only loopback addresses are dialled).
    ServerRig any(false, {0, false});
    ASSERT_NE(any.server->port(), 0);
    for (bool v6 : {false, true}) {
        RawConnection c(any.server->port(), false, v6);
        ASSERT_TRUE(c.connected()) << v6;
        c.send("GET /x HTTP/1.1\r\n\r\n");
        EXPECT_EQ(statusOf(c.readAll()), 404) << v6;
    }

    // A taken port fails start() at once; port 0 then works.
    ServerRig second(false, {any.server->port(), true}, false);
    EXPECT_THROW(second.server->start(), boost::system::system_error);
    EXPECT_EQ(second.server->port(), 0);

    // Loopback only: IPv4 loopback, nothing on ::1.
    ServerRig loopback(false, {0, true});
    EXPECT_FALSE(RawConnection(loopback.server->port(), false, true).connected());
    EXPECT_TRUE(RawConnection(loopback.server->port(), false).connected());

    std::uint16_t port = loopback.server->port();
    loopback.server->stop();
    loopback.server->stop();
    EXPECT_FALSE(RawConnection(port, false).connected());
    EXPECT_EQ(loopback.server->port(), port);

    // Dropping the server closes its listener.
    std::uint16_t anyPort = any.server->port();
    any.server.reset();
    EXPECT_FALSE(RawConnection(anyPort, false).connected());
}

TEST(ControlSession, LoggedRequestLinesCannotBeForged) {
    LogLines log;
    ServerRig rig(false);
    std::string answer = exchange(rig.server->port(), "GET /a\x1b[2J\tb HTTP/1.1\r\n\r\n", false);
    EXPECT_EQ(statusOf(answer), 404);
    for (const auto& line : log.all()) {
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
        EXPECT_EQ(line.find('\t'), std::string::npos) << line;
    }
    EXPECT_TRUE(log.hasStarting("request GET /a\\x1b[2J\\tb from 127.0.0.1:"));

    log.clear();
    std::promise<ControlServer::Answer> done;
    rig.server->relayDispatch("GET", "/x\nrefused forged", {}, "", [&](ControlServer::Answer a) { done.set_value(a); });
    EXPECT_EQ(done.get_future().get().status, 404);
    for (const auto& line : log.all()) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_TRUE(log.contains("request GET /x\\nrefused forged from relay"));
}

TEST(ControlSession, ConnectionsAreBoundedPerAddressAndInAll) {
    LogLines log;
    {
        ServerRig rig(false, {0, true});
        std::vector<std::unique_ptr<RawConnection>> held;
        for (int i = 0; i < 8; ++i) held.push_back(std::make_unique<RawConnection>(rig.server->port(), false));
        ASSERT_TRUE(MainQueue::runUntil([&] { return log.connectionsLogged() >= 8; }, test::serverWaitCeiling));
        RawConnection ninth(rig.server->port(), false);
        EXPECT_TRUE(ninth.closedWithin(test::serverWaitCeiling));
        EXPECT_TRUE(log.hasStarting("refused connection from 127.0.0.1:", ": too many connections from 127.0.0.1"));
        held.pop_back();
        ASSERT_TRUE(log.waitForStarting("closed by the other end"));
        RawConnection again(rig.server->port(), false);
        again.send("GET /x HTTP/1.1\r\n\r\n");
        EXPECT_EQ(statusOf(again.readAll()), 404);
    }
    {
        // A full table makes room by closing a connection answered in full,
        // else the oldest that has sent no complete head; one at work on a
        // request is never closed.
        ControlServer::Options options(0, true);
        options.maxSessions = 2;
        ServerRig rig(false, options);
        std::vector<ControlServer::Reply> held;
        rig.probe->answer = [&](const ControlRequest&, ControlServer::Reply reply) { held.push_back(std::move(reply)); };
        rig.store->save(Pairing{"p", "P", Pairing::keyHashOf(Bytes(32, 1)), 0}, Bytes(32, 1));
        log.clear();
        auto signedRequest = [] {
            std::string request = "GET /control/v1/state HTTP/1.1\r\n";
            for (auto& [name, value] :
                 RequestSigner("p", Bytes(32, 1), test::wallNow()).headers("GET", "/control/v1/state", ""))
                request += name + ": " + value + "\r\n";
            return request + "\r\n";
        };
        RawConnection working(rig.server->port(), false);
        working.send(signedRequest());
        ASSERT_TRUE(MainQueue::runUntil([&] { return held.size() == 1; }, test::serverWaitCeiling));
        RawConnection idle(rig.server->port(), false);
        ASSERT_TRUE(log.waitForStarting("connection from ", 2));
        RawConnection newcomer(rig.server->port(), false);
        EXPECT_TRUE(idle.closedWithin(test::serverWaitCeiling)) << "the idle connection kept its place";
        EXPECT_TRUE(log.waitForStarting("closed 127.0.0.1:"));
        EXPECT_TRUE(log.hasStarting("closed 127.0.0.1:", ": it had sent no complete request"));
        newcomer.send("GET /x HTTP/1.1\r\n\r\n");
        EXPECT_EQ(statusOf(newcomer.readAll()), 404);
        // One place at work, the other answered in full and not yet closed by
        // its peer: the answered one gives its place, quietly (its ordinary
        // end), and the next one in is served.
        log.clear();
        RawConnection second(rig.server->port(), false);
        second.send(signedRequest());
        ASSERT_TRUE(MainQueue::runUntil([&] { return held.size() == 2; }, test::serverWaitCeiling))
            << "the answered connection kept its place";
        for (const auto& line : log.all()) EXPECT_EQ(line.find("to make room"), std::string::npos) << line;
        // Both places at work on requests: a newcomer is closed, the working ones stay.
        RawConnection third(rig.server->port(), false);
        EXPECT_TRUE(third.closedWithin(test::serverWaitCeiling));
        EXPECT_TRUE(log.hasStarting("refused connection from 127.0.0.1:", ": every connection is at work on a request"));
        held[0](ControlState{});
        held[1](ControlState{});
        EXPECT_EQ(statusOf(working.readAll()), 200);
        EXPECT_EQ(statusOf(second.readAll()), 200);
    }
}

TEST(ControlSession, CutTenSecondsAfterAcceptance) {
    LogLines log;
    ServerRig rig;
    std::vector<ControlServer::Reply> never;
    rig.probe->answer = [&](const ControlRequest&, ControlServer::Reply reply) { never.push_back(std::move(reply)); };
    RawConnection idle(rig.server->port(), true);
    // A request that is read but whose handler never answers is cut the same way.
    rig.store->save(Pairing{"p", "P", Pairing::keyHashOf(Bytes(32, 1)), 0}, Bytes(32, 1));
    RawConnection waiting(rig.server->port(), true);
    ControlClient signer(rig.base(), "p", "P", Bytes(32, 1), std::nullopt, nullptr, test::wallNow());
    RequestSigner headers("p", Bytes(32, 1), test::wallNow());
    std::string request = "GET /control/v1/state HTTP/1.1\r\n";
    for (auto& [name, value] : headers.headers("GET", "/control/v1/state", "")) request += name + ": " + value + "\r\n";
    waiting.send(request + "\r\n");
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(MainQueue::runUntil([&] { return never.size() == 1; }, test::serverWaitCeiling));
    EXPECT_FALSE(idle.closedWithin(8.5));
    ASSERT_TRUE(log.waitForStarting("closed after 10 s with no request from 127.0.0.1:", 2));
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(waited, 9.0);
    EXPECT_TRUE(idle.closedWithin(test::serverWaitCeiling));
    EXPECT_EQ(waiting.readAll(2), "");
    never.front()(ControlState{});  // the late answer is lost
    ASSERT_TRUE(test::drainPosted());
}

TEST(ControlSession, AnswerLargerThanTheSocketBuffersArrivesWhole) {
    // The answer and close notice leave in one send; an answer bigger than
    // the socket's buffers fills them, and the rest follows as the phone reads.
    // (16 MB through TLS can take a loaded machine longer than the answer's
    // five seconds: the test gives it a minute.)
    ControlServer::Options options{0, true};
    options.answerSeconds = 60;
    ServerRig rig(true, options);
    const std::string title(16 << 20, 't');
    rig.probe->answer = [&](const ControlRequest&, ControlServer::Reply reply) {
        reply(ControlState("netflix", title, 1.0, false, "state", "mac"));
    };
    rig.store->save(Pairing{"p", "P", Pairing::keyHashOf(Bytes(32, 1)), 0}, Bytes(32, 1));
    RawConnection phone(rig.server->port(), true);
    std::string request = "GET /control/v1/state HTTP/1.1\r\n";
    for (auto& [name, value] : RequestSigner("p", Bytes(32, 1), test::wallNow()).headers("GET", "/control/v1/state", ""))
        request += name + ": " + value + "\r\n";
    ASSERT_TRUE(phone.send(request + "\r\n"));
    ASSERT_TRUE(MainQueue::runUntil([&] { return rig.probe->count() == 1; }, test::serverWaitCeiling));
    std::string answer = test::whileLooping([&] { return phone.readAll(60); });
    EXPECT_EQ(statusOf(answer), 200) << answer.substr(0, 200);
    EXPECT_NE(bodyOf(answer).find("\"" + title + "\""), std::string::npos) << answer.size() << " bytes arrived";
}

TEST(ControlSession, OpenSSLClientSeesTLS12PlusAndResumes) {
    ServerRig rig;
    std::string session = (test::freshFolder("sclient") / "session.pem").string();
    auto sclient = [&](const std::string& extra) { return test::sClient(rig.server->port(), extra); };
    const std::string first = sclient("-sess_out " + session);
    EXPECT_NE(first.find("HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: 21\r\n"
                         "Connection: close\r\n\r\n{\"error\":\"not_found\"}"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("New, TLSv1.3"), std::string::npos) << first;
    const std::string resumed = sclient("-sess_in " + session);
    EXPECT_NE(resumed.find("Reused, TLSv1.3"), std::string::npos) << resumed;
    // TLS 1.2 works and resumes by ticket too.
    std::string session12 = (test::freshFolder("sclient12") / "session.pem").string();
    const std::string tls12 = sclient("-tls1_2 -sess_out " + session12);
    EXPECT_NE(tls12.find("New, TLSv1.2"), std::string::npos) << tls12;
    EXPECT_NE(tls12.find("{\"error\":\"not_found\"}"), std::string::npos);
    const std::string resumed12 = sclient("-tls1_2 -sess_in " + session12);
    EXPECT_NE(resumed12.find("Reused, TLSv1.2"), std::string::npos) << resumed12;
    const std::string tls11 = sclient("-tls1_1");
    EXPECT_EQ(tls11.find("HTTP/1.1"), std::string::npos) << tls11;
}

// Each connection thread handshakes with a TLS context of its own, the
// sessions still the listener's: a ticket (TLS 1.3 and 1.2) or a session id
// (TLS 1.2 without tickets) that one thread issued resumes on whichever
// thread takes the next connection.
TEST(ControlSession, SessionsResumeOnEveryConnectionThread) {
    ControlServer::Options options{0, true};
    options.connectionThreads = 3;
    ServerRig rig(true, options);
    const auto folder = test::freshFolder("sclient-threads");
    struct Case {
        const char* name;
        std::string flags;
        const char* reused;
    };
    const Case cases[] = {
        {"TLS 1.3 ticket", "", "Reused, TLSv1.3"},
        {"TLS 1.2 ticket", "-tls1_2", "Reused, TLSv1.2"},
        {"TLS 1.2 session id", "-tls1_2 -no_ticket", "Reused, TLSv1.2"},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string session = (folder / ("session-" + std::to_string(index++) + ".pem")).string();
        const std::string first = test::sClient(rig.server->port(), c.flags + " -sess_out " + session);
        ASSERT_NE(first.find("New, TLSv1."), std::string::npos) << c.name << ": " << first;
        // Four threads take connections: one resumption in eight on the
        // issuing thread would leave most of them full handshakes.
        for (int i = 0; i < 8; ++i) {
            const std::string again = test::sClient(rig.server->port(), c.flags + " -sess_in " + session);
            EXPECT_NE(again.find(c.reused), std::string::npos) << c.name << ", resumption " << i << ": " << again;
        }
    }
}

}  // namespace
}  // namespace orlen
