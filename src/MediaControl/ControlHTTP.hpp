#pragma once
// The control server's small HTTP/1.1: one request per connection, read from
// the bytes buffered so far, and the one answer written back with
// "Connection: close". Pure: no I/O, so every framing rule is testable alone.
//
// Limits: a head is refused 431 only while more than 8192 bytes have arrived
// without the blank line; a declared body over 1 MiB is refused 413 before it
// is read. Refused 400 "malformed": a request line that is not three words
// ending in "HTTP/1.1" or "HTTP/1.0"; a header line that is not a field name
// (a token), a colon and a value, as RFC 9112 reads one: a line without a
// colon, white space between the name and its colon, a folded continuation
// line (one starting with a space or a tab), a value holding a CR or LF;
// a Content-Length that is not one run of decimal digits within 64 bits, a
// second Content-Length, and any Transfer-Encoding.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orlen {

struct ControlHTTP {
    static constexpr std::size_t maxHeadBytes = 8192;
    static constexpr std::int64_t maxDeclaredBody = 1'048'576;
    static constexpr std::size_t readSize = 16384;

    // Header names lower-cased, values trimmed of spaces and tabs; a repeated
    // name keeps its last value (a repeated Content-Length is refused).
    using Headers = std::map<std::string, std::string>;

    struct Request {
        std::string method;  // upper-cased
        std::string target;  // exactly as on the request line, query included
        Headers headers;
        std::string body;
    };

    struct Answer {
        int status = 0;
        std::string body;  // JSON
        std::string why;   // for the log: the error code and what was wrong, e.g. "malformed (folded header line)"
    };

    // What the buffered bytes amount to: more bytes are needed (neither member
    // set), a refusal to answer at once, or a whole request. Bytes after the
    // declared body (a pipelined second request) are never read.
    struct Outcome {
        std::optional<Answer> answer;
        std::optional<Request> request;
        bool needsMore() const { return !answer && !request; }
    };

    static Outcome read(std::string_view buffer);

    // The reason phrase of a status; "Error" for any status not in the table.
    static const char* reason(int status);

    // "HTTP/1.1 <status> <reason>", Content-Type, Content-Length and
    // "Connection: close", a blank line, then the body.
    static std::string answerBytes(int status, std::string_view body,
                                   std::string_view contentType = "application/json");

    // The declared length: decimal digits only, within 64 bits; absent for
    // anything else (which is refused).
    static std::optional<std::int64_t> contentLength(std::string_view value);
};

}  // namespace orlen
