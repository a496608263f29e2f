/*
 * Checks the fixture server over plain sockets, so the tests see the exact bytes of each answer
 * and no HTTP client tidies a path or hides a header. SetUp writes two small files into a served
 * folder and one into a folder the server is not told about, then starts a server. The tests send
 * requests through get() or request() and compare the status line, headers and body as text.
 * Reading an answer ends when the server closes the connection.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "support/TestEnv.hpp"
#include "webharness/FixtureServer.hpp"

using orlen::webharness::FixtureServer;

namespace {

// One raw request to `origin` ("http://host:port"); the whole answer.
std::string request(const std::string& origin, const std::string& head) {
    const std::string hostPort = origin.substr(7);
    const auto colon = hostPort.find(':');
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(std::stoi(hostPort.substr(colon + 1))));
    inet_pton(AF_INET, hostPort.substr(0, colon).c_str(), &addr.sin_addr);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return "";
    }
    (void)!send(fd, head.data(), head.size(), 0);
    std::string out;
    char buffer[4096];
    // No Content-Length is read: the loop collects until recv returns 0 or an error. A server that
    // kept the connection open after its answer would leave the test waiting here.
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return out;
}

// `extra` must hold whole header lines, each with its own "\r\n", because the blank line that ends
// the head is added straight after it.
std::string get(const std::string& origin, const std::string& path, const std::string& extra = "") {
    return request(origin, "GET " + path + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n");
}

std::string bodyOf(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

}  // namespace

class FixtureServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = orlen::test::freshFolder("fixtures");
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before the server starts.
        std::ofstream(root / "page.html") << "<a href=\"{{ORIGIN_B}}/x\">{{ORIGIN_A}}</a>";
        std::ofstream(root / "data.bin") << "0123456789";
        outside = orlen::test::freshFolder("outside");
        std::ofstream(outside / "secret.txt") << "not served";
        server = std::make_unique<FixtureServer>(std::vector<std::filesystem::path>{root});
    }
    std::filesystem::path root, outside;
    std::unique_ptr<FixtureServer> server;
};

TEST_F(FixtureServerTest, ServesBothLoopbackOriginsWithTheirNamesFilledIn) {
    EXPECT_TRUE(server->originA().starts_with("http://127.0.0.1:"));
    EXPECT_TRUE(server->originB().starts_with("http://127.0.0.2:"));
    for (const auto& origin : {server->originA(), server->originB()}) {
        const std::string answer = get(origin, "/page.html?q=1");
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
        EXPECT_NE(answer.find("Content-Type: text/html"), std::string::npos);
        // The expected text is the same for both origins: each placeholder names a fixed origin,
        // not the one the request came in on.
        EXPECT_EQ(bodyOf(answer), "<a href=\"" + server->originB() + "/x\">" + server->originA() + "</a>");
    }
    // The request was for "/page.html?q=1", so this also pins that the query is left out of the
    // record.
    EXPECT_EQ(server->requests(), (std::vector<std::string>{"/page.html", "/page.html"}));
}

TEST_F(FixtureServerTest, AnswersByteRanges) {
    struct Case {
        const char* range;
        const char* status;
        const char* body;
        const char* contentRange;
    };
    // The file has 10 bytes, numbered 0 to 9. "-3" means the last three, so it starts at 10 - 3 =
    // 7, and "8-99" is cut to the last byte, 9. "10-" starts just past the end and "5-2" runs
    // backwards; both get 416 with the size alone in Content-Range.
    const Case cases[] = {
        {"bytes=2-5", "206", "2345", "bytes 2-5/10"},
        {"bytes=7-", "206", "789", "bytes 7-9/10"},
        {"bytes=-3", "206", "789", "bytes 7-9/10"},
        {"bytes=8-99", "206", "89", "bytes 8-9/10"},
        {"bytes=10-", "416", "", "bytes */10"},
        {"bytes=5-2", "416", "", "bytes */10"},
    };
    for (const auto& c : cases) {
        const std::string answer = get(server->originA(), "/data.bin", std::string("Range: ") + c.range + "\r\n");
        // "HTTP/1.1 " is 9 characters long, so the three digits of the status start at index 9.
        EXPECT_EQ(answer.substr(9, 3), c.status) << c.range;
        EXPECT_EQ(bodyOf(answer), c.body) << c.range;
        EXPECT_NE(answer.find(std::string("Content-Range: ") + c.contentRange), std::string::npos) << c.range;
    }
    EXPECT_EQ(bodyOf(get(server->originA(), "/data.bin")), "0123456789");
}

TEST_F(FixtureServerTest, ServesRoutesAndNothingOutsideItsFolders) {
    server->addRoute("/made.html", "text/html", "<p>made</p>");
    EXPECT_EQ(bodyOf(get(server->originB(), "/made.html")), "<p>made</p>");
    const std::string escape = "/../" + outside.filename().string() + "/secret.txt";
    // "/" names a folder rather than a file, and is expected to give 404 like a missing page.
    for (const std::string& path : {escape, std::string("/missing.html"), std::string("/")}) {
        const std::string answer = get(server->originA(), path);
        EXPECT_TRUE(answer.starts_with("HTTP/1.1 404")) << path << ": " << answer;
        EXPECT_EQ(answer.find("not served"), std::string::npos);
    }
    EXPECT_TRUE(request(server->originA(), "POST /page.html HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 405"));
}
