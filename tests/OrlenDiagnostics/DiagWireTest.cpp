// The upload request as a loopback listener receives it, sent by the real
// HTTP client.
#include <gtest/gtest.h>

#include <set>

#include "DiagExamples.hpp"
#include "OrlenDiagnostics/DiagRequest.hpp"
#include "Platform/HttpClient.hpp"
#include "RecordingListener.hpp"
#include "support/EnvScope.hpp"

namespace orlen {
namespace {

using test::RecordingListener;

// Posts the example request through the real HttpClient to a RecordingListener that answers with a
// canned reply, then checks both what the client reports and the raw bytes the listener recorded.
// exampleRequest builds the request for the listener's port, and the body is handed to post
// separately, so tests that don't look at it send a bare "{}". A test that inspects requests()
// calls waitFor(1) first, so that the recorded request is there to read.
constexpr const char* created =
    "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 19\r\nConnection: close\r\n\r\n"
    R"({"code":"ABCD2345"})";

// The request's head lines after the request line.
std::vector<std::string> headerLines(const std::string& request) {
    std::vector<std::string> lines;
    // Points at the CRLF that ends the last header line. After that line, at becomes end + 2 and
    // the loop stops; a head with no header lines starts there already and gives an empty list.
    const auto end = request.find("\r\n\r\n");
    std::size_t at = request.find("\r\n") + 2;
    while (at < end) {
        auto next = request.find("\r\n", at);
        lines.push_back(request.substr(at, next - at));
        at = next + 2;
    }
    return lines;
}

HttpClient::Request exampleRequest(int port) {
    return DiagRequest::make(DiagEndpoint::loopback(static_cast<std::uint16_t>(port), "/diagnostics"),
                             test::exampleBundle())
        .value();
}

TEST(DiagWire, ExactlyTheRequestsOwnHeaders) {
    RecordingListener listener(created);
    // A user agent of the client's own stays out of the request too.
    HttpClient::Options options;
    options.userAgent = "OrlenPlayer/9";
    HttpClient http(options);
    const std::string body = test::exampleBundle().encoded(DiagSabotage{}).value();
    auto reply = http.post(exampleRequest(listener.port), body);
    ASSERT_EQ(reply.status, 201) << reply.error.value_or("");
    EXPECT_EQ(reply.body, R"({"code":"ABCD2345"})");
    ASSERT_TRUE(listener.waitFor(1));
    const std::string request = listener.requests().at(0);
    EXPECT_EQ(request.substr(0, request.find("\r\n")), "POST /diagnostics HTTP/1.1");
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), body);
    // A multiset ignores the order of the headers but still fails on one that is missing, added or
    // sent twice.
    std::multiset<std::string> lines;
    for (auto& line : headerLines(request)) lines.insert(line);
    const std::multiset<std::string> expected = {
        "Host: 127.0.0.1:" + std::to_string(listener.port),
        "Content-Length: " + std::to_string(body.size()),
        "Content-Type: application/json",
        "X-App: orlen-player",
        "X-App-Version: 2.3.1 (412)",
        "X-Platform: linux",
        "X-Diag-Reason: user-request",
        "X-Diag-Scrub: 1",
        "User-Agent: OrlenPlayer-Diagnostics/1",
        "Accept-Language: en",
    };
    EXPECT_EQ(lines, expected);
}

// A proxy named by the environment would carry a loopback report off the
// machine in clear text; the request goes straight to the listener.
TEST(DiagWire, LoopbackIgnoresTheEnvironmentsProxy) {
    RecordingListener listener(created);
    test::EnvScope http("http_proxy", "http://127.0.0.1:1");
    test::EnvScope all("all_proxy", "http://127.0.0.1:1");
    test::EnvScope none("no_proxy", nullptr);
    test::EnvScope noneUpper("NO_PROXY", nullptr);
    HttpClient client;
    auto reply = client.post(exampleRequest(listener.port), "{}");
    EXPECT_EQ(reply.status, 201) << reply.error.value_or("");
    EXPECT_TRUE(listener.waitFor(1));

    // Without the rule the same request goes to the (absent) proxy.
    auto viaProxy = exampleRequest(listener.port);
    viaProxy.direct = false;
    auto lost = client.post(viaProxy, "{}");
    // Status 0 together with an error means that no HTTP reply came back at all. The listener's
    // count stays at the one request from the first post.
    EXPECT_EQ(lost.status, 0);
    EXPECT_TRUE(lost.error);
    EXPECT_EQ(listener.requests().size(), 1u);
}

TEST(DiagWire, RedirectIsTheAnswer) {
    RecordingListener listener(
        "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:{port}/elsewhere\r\nContent-Length: 0\r\n"
        "Connection: close\r\n\r\n");
    HttpClient http;
    auto reply = http.post(exampleRequest(listener.port), "{}");
    EXPECT_EQ(reply.status, 302);
    ASSERT_TRUE(listener.waitFor(1));
    EXPECT_EQ(listener.requests().size(), 1u) << "the redirect was followed";
}

TEST(DiagWire, ReplyReadUpTo4096Bytes) {
    const std::string big(5000, 'x');
    RecordingListener listener("HTTP/1.1 201 Created\r\nContent-Length: 5000\r\nConnection: close\r\n\r\n" + big);
    HttpClient http;
    auto reply = http.post(exampleRequest(listener.port), "{}");
    // 5000 bytes exceed the limit of 4096, so the whole reply is dropped rather than cut: the 201
    // already received is reported as 0 and no partial body is handed out.
    EXPECT_EQ(reply.status, 0);
    EXPECT_TRUE(reply.tooLarge);
    EXPECT_TRUE(reply.body.empty());
}

}  // namespace
}  // namespace orlen
