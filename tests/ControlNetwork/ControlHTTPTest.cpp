// The control server's HTTP/1.1 reading, without a network: when a buffer is
// a request, a refusal, or not yet enough.
#include <gtest/gtest.h>

#include "MediaControl/ControlHTTP.hpp"

namespace orlen {
namespace {

std::string filler(std::size_t n) { return std::string(n, 'a'); }

// A head of exactly `total` bytes before its blank line.
std::string headOf(std::size_t total) {
    std::string start = "GET /x HTTP/1.1\r\nX-Pad: ";
    return start + filler(total - start.size());
}

TEST(ControlHTTP, HeadLimitOnlyWhileNoBlankLine) {
    EXPECT_TRUE(ControlHTTP::read(headOf(8192)).needsMore());
    auto over = ControlHTTP::read(headOf(8193));
    ASSERT_TRUE(over.answer);
    EXPECT_EQ(over.answer->status, 431);
    EXPECT_EQ(over.answer->body, R"({"error":"headers_too_large"})");
    // The blank line already there: parsed whatever the head's length.
    auto longHead = ControlHTTP::read(headOf(12000) + "\r\n\r\n");
    ASSERT_TRUE(longHead.request);
    EXPECT_EQ(longHead.request->headers.at("x-pad").size(), 12000 - std::string("GET /x HTTP/1.1\r\nX-Pad: ").size());
}

TEST(ControlHTTP, RequestLineAndHeaders) {
    auto out = ControlHTTP::read(
        "post   /control/v1/state?x=1   HTTP/1.0  \r\n"
        "X-Orlen-Device:\t  phone-1 \t\r\n"
        "x-orlen-device: phone-2\r\n"
        "X-Empty:\r\n"
        "!#$%&'*+-.^_`|~09azAZ:x\r\n"  // every kind of name character
        "\r\n");
    ASSERT_TRUE(out.request);
    EXPECT_EQ(out.request->method, "POST");
    EXPECT_EQ(out.request->target, "/control/v1/state?x=1");
    EXPECT_EQ(out.request->headers.at("x-orlen-device"), "phone-2");  // the last one wins
    EXPECT_EQ(out.request->headers.at("x-empty"), "");
    EXPECT_EQ(out.request->headers.at("!#$%&'*+-.^_`|~09azaz"), "x");
    EXPECT_EQ(out.request->headers.size(), 3u);
    EXPECT_EQ(out.request->body, "");
}

TEST(ControlHTTP, MalformedHeads) {
    const char* cases[] = {
        "GET\r\n\r\n",                  // one word
        "\r\nGET / HTTP/1.1\r\n\r\n",   // an empty line before the request line
        "\r\n\r\n",                     // nothing at all
        "GET /\xff HTTP/1.1\r\n\r\n",   // not UTF-8
        "POST /control/v1 HTTP/1.1\r\nContent-Length: -1\r\n\r\n",
    };
    for (const char* text : cases) {
        auto out = ControlHTTP::read(text);
        ASSERT_TRUE(out.answer) << text;
        EXPECT_EQ(out.answer->status, 400) << text;
        EXPECT_EQ(out.answer->body, R"({"error":"malformed"})") << text;
    }
}

TEST(ControlHTTP, DeclaredBodyLength) {
    struct Case {
        std::string header;
        std::string after;
        std::string body;  // expected body; "<more>" for "needs more"
    };
    const Case cases[] = {
        {"Content-Length: 5", "hello", "hello"},
        {"CONTENT-LENGTH:  5 \t", "helloEXTRA", "hello"},  // any case, white space around the value
        {"content-length: 5", "hell", "<more>"},
        {"Content-Length: 0", "ignored", ""},
        {"Content-Length: 007", "abcdefg", "abcdefg"},    // leading zeros are still digits
        {"X-Other: 1", "ignored", ""},
    };
    for (const auto& c : cases) {
        auto out = ControlHTTP::read("POST /control/v1 HTTP/1.1\r\n" + c.header + "\r\n\r\n" + c.after);
        if (c.body == "<more>") {
            EXPECT_TRUE(out.needsMore()) << c.header;
            continue;
        }
        ASSERT_TRUE(out.request) << c.header;
        EXPECT_EQ(out.request->body, c.body) << c.header;
    }
    auto tooLarge = ControlHTTP::read("POST /control/v1 HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n");
    ASSERT_TRUE(tooLarge.answer);
    EXPECT_EQ(tooLarge.answer->status, 413);
    EXPECT_EQ(tooLarge.answer->body, R"({"error":"body_too_large"})");
    EXPECT_TRUE(ControlHTTP::read("POST /control/v1 HTTP/1.1\r\nContent-Length: 1048576\r\n\r\n").needsMore());
}

// Header lines as RFC 9112 reads them: a field name, its colon, a value. The
// server answers anything else 400 rather than guess what was meant.
TEST(ControlHTTP, HeaderLinesThatAreNotNameColonValueAreRefused) {
    struct Case {
        std::string lines;
        std::string why;
    };
    const Case cases[] = {
        {"Content-Length : 2", "malformed (white space before a header's colon)"},
        {"Content-Length\t: 2", "malformed (white space before a header's colon)"},
        {"no colon here", "malformed (header line without a colon)"},
        {"X-Orlen-Device: phone\r\n  -1", "malformed (folded header line)"},
        {"X-Orlen-Device: phone\r\n\t-1", "malformed (folded header line)"},
        {" X-Orlen-Device: phone", "malformed (folded header line)"},  // before the first field
        {": no name", "malformed (header name)"},
        {"X Orlen: 1", "malformed (header name)"},
        {"X(Orlen): 1", "malformed (header name)"},
        {std::string("X-A: a\rb"), "malformed (header value)"},
        {std::string("X-A: a\nb"), "malformed (header value)"},
        {std::string("X-A: a\0b", 8), "malformed (head)"},  // not text at all
    };
    for (const Case& c : cases) {
        auto out = ControlHTTP::read("POST /control/v1 HTTP/1.1\r\nContent-Length: 2\r\n" + c.lines + "\r\n\r\nok");
        ASSERT_TRUE(out.answer) << c.lines;
        EXPECT_EQ(out.answer->status, 400) << c.lines;
        EXPECT_EQ(out.answer->body, R"({"error":"malformed"})") << c.lines;
        EXPECT_EQ(out.answer->why, c.why) << c.lines;
    }
}

// A body framed any other way than one plain decimal length is refused, never
// read as no body.
TEST(ControlHTTP, UnreadableOrRepeatedLengthsAndTransferEncodingsAreRefused) {
    const std::string heads[] = {
        "Content-Length: abc", "Content-Length: 1e3", "Content-Length: 0x10", "Content-Length:  12a",
        "Content-Length: --1", "Content-Length: +3", "Content-Length: -1", "Content-Length: 1 2",
        "Content-Length: 99999999999999999999",  // past 64 bits
        "Content-Length: 9223372036854775808",   // one past the largest signed 64-bit value
        "Content-Length:",                       // empty
        "Content-Length: 5\r\nContent-Length: 5", "Content-Length: 5\r\ncontent-length: 6",
        "Transfer-Encoding: chunked", "Transfer-Encoding: identity\r\nContent-Length: 5",
    };
    for (const std::string& head : heads) {
        auto out = ControlHTTP::read("GET /control/v1/state HTTP/1.1\r\n" + head + "\r\n\r\nhello");
        ASSERT_TRUE(out.answer) << head;
        EXPECT_EQ(out.answer->status, 400) << head;
        EXPECT_EQ(out.answer->body, R"({"error":"malformed"})") << head;
    }
    // The largest 64-bit length is readable (and then too large).
    auto largest = ControlHTTP::read("POST / HTTP/1.1\r\nContent-Length: 9223372036854775807\r\n\r\n");
    ASSERT_TRUE(largest.answer);
    EXPECT_EQ(largest.answer->status, 413);
}

TEST(ControlHTTP, OnlyHTTP11And10AreSpoken) {
    struct Case {
        const char* line;
        bool accepted;
    } cases[] = {
        {"GET / HTTP/1.1", true}, {"GET / HTTP/1.0", true},   {"GET / HTP/1.1", false},
        {"GET / HTTPm1.", false}, {"GET / http/1.1", false},  {"GET / HTTP/2", false},
        {"GET / HTTP/1.10", false}, {"GET /", false},          {"GET / HTTP/1.1 extra", false},
    };
    for (auto& c : cases) {
        auto out = ControlHTTP::read(std::string(c.line) + "\r\n\r\n");
        if (c.accepted) {
            EXPECT_TRUE(out.request) << c.line;
        } else {
            ASSERT_TRUE(out.answer) << c.line;
            EXPECT_EQ(out.answer->status, 400) << c.line;
        }
    }
}

TEST(ControlHTTP, PipelinedSecondRequestIsNeverRead) {
    auto out = ControlHTTP::read(
        "POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nokGET /b HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(out.request);
    EXPECT_EQ(out.request->target, "/a");
    EXPECT_EQ(out.request->body, "ok");
}

TEST(ControlHTTP, ReasonsAndAnswerBytes) {
    const std::pair<int, const char*> table[] = {
        {200, "OK"}, {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"},
        {405, "Method Not Allowed"}, {409, "Conflict"}, {413, "Content Too Large"}, {425, "Too Early"},
        {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"}, {500, "Error"}, {302, "Error"}};
    for (auto [status, phrase] : table) EXPECT_STREQ(ControlHTTP::reason(status), phrase) << status;
    EXPECT_EQ(ControlHTTP::answerBytes(200, R"({"a":1})"),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 7\r\nConnection: close\r\n\r\n"
              R"({"a":1})");
}

}  // namespace
}  // namespace orlen
