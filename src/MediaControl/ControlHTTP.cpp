/*
 * Parses a request out of the bytes buffered so far and formats the answer. read() keeps no state
 * between calls: it looks for the blank line, checks the request line and headers, then waits for
 * the declared body, so the caller passes the whole buffer again, grown, as long as needsMore()
 * holds. Protocol refusals go through refuse(), which turns a ControlError into an Answer; the 431
 * for an oversized head is built in place.
 */
#include "MediaControl/ControlHTTP.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include "Core/Ascii.hpp"
#include "I18n/Utf8.hpp"
#include "MediaControl/ControlError.hpp"

namespace orlen {
namespace {

// Splits an error in two: the body carries the wire code alone, while `why` adds the detail or
// byte count for the log, e.g. "body_too_large (2000000 bytes declared)".
ControlHTTP::Outcome refuse(const ControlError& error) {
    ControlHTTP::Outcome out;
    std::string why = error.wireCode();
    if (!error.detail().empty()) why += " (" + error.detail() + ")";
    if (error.kind() == ControlError::Kind::bodyTooLarge) why += " (" + std::to_string(error.count()) + " bytes declared)";
    out.answer = ControlHTTP::Answer{error.httpStatus(), error.replyBody(), std::move(why)};
    return out;
}

// RFC 9110's token characters, of which a field name is made.
bool isToken(std::string_view text) {
    // An empty name would pass the loop untested; this is what refuses a line such as ": value".
    if (text.empty()) return false;
    for (char c : text) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
    }
    return true;
}

// One header line, "name: value" with optional white space around the value;
// the refusal's detail when it is not one.
std::optional<std::string> fieldLineFault(std::string_view line, std::size_t colon) {
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) return "folded header line";
    // Must come before the substr calls below, which rely on a real colon position.
    if (colon == std::string_view::npos) return "header line without a colon";
    std::string_view name = line.substr(0, colon);
    if (!name.empty() && (name.back() == ' ' || name.back() == '\t')) return "white space before a header's colon";
    if (!isToken(name)) return "header name";
    // (A NUL never gets this far: the head is refused as no text.)
    if (line.substr(colon + 1).find_first_of("\r\n") != std::string_view::npos) return "header value";
    return std::nullopt;
}

// Splits on spaces only and drops empty pieces, so a run of spaces counts as one separator while a
// tab stays inside its word. The views point into `line` and must not outlive it.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

}  // namespace

std::optional<std::int64_t> ControlHTTP::contentLength(std::string_view value) {
    // Nineteen digits reach at most 9999999999999999999, which still fits in 64 unsigned bits, so
    // the sum below cannot wrap and one comparison with INT64_MAX at the end is enough. The limit
    // counts leading zeros too: twenty digits are refused whatever their value.
    if (value.empty() || value.size() > 19) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(n);
}

ControlHTTP::Outcome ControlHTTP::read(std::string_view buffer) {
    std::size_t end = buffer.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        // Tested only while the blank line is missing; a longer head that arrives complete is
        // parsed.
        if (buffer.size() > maxHeadBytes) {
            Outcome out;
            out.answer = Answer{431, R"({"error":"headers_too_large"})", "headers_too_large (no blank line in 8192 bytes)"};
            return out;
        }
        return {};
    }
    std::string_view head = buffer.substr(0, end);
    if (!unicode::isValidUTF8Text(head))
        return refuse(ControlError::malformedRequest("head"));

    Request request;
    std::size_t lineStart = 0;
    bool first = true;
    // `<=` lets an empty head through the loop once, so that it fails the three-word test instead
    // of becoming an empty request. After the last line lineStart is head.size() + 2, which ends
    // the loop.
    while (lineStart <= head.size()) {
        std::size_t lineEnd = head.find("\r\n", lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = head.size();
        std::string_view line = head.substr(lineStart, lineEnd - lineStart);
        if (first) {
            auto parts = words(line);
            if (parts.size() != 3) return refuse(ControlError::malformedRequest("request line"));
            if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")
                return refuse(ControlError::malformedRequest("http version"));
            request.method = Ascii::upper(parts[0]);
            request.target = std::string(parts[1]);
            first = false;
        } else {
            std::size_t colon = line.find(':');
            if (auto fault = fieldLineFault(line, colon)) return refuse(ControlError::malformedRequest(*fault));
            // Lower-casing here makes the two framing checks below and the later "content-length"
            // lookup independent of the sender's spelling.
            std::string name = Ascii::lower(line.substr(0, colon));
            // One body length, said once: a second Content-Length or any
            // Transfer-Encoding could frame the body another way than ours.
            if (name == "transfer-encoding") return refuse(ControlError::malformedRequest("transfer-encoding"));
            if (name == "content-length" && request.headers.contains(name))
                return refuse(ControlError::malformedRequest("content-length"));
            request.headers[name] = std::string(Ascii::trim(line.substr(colon + 1)));
        }
        lineStart = lineEnd + 2;
    }

    // Without a Content-Length the body is taken as empty and the request is complete at the blank
    // line.
    std::int64_t length = 0;
    if (auto it = request.headers.find("content-length"); it != request.headers.end()) {
        auto declared = contentLength(it->second);
        if (!declared) return refuse(ControlError::malformedRequest("content-length"));
        length = *declared;
    }
    // Decided from the declaration alone, before waiting for the body, so the caller need not
    // buffer it first.
    if (length > maxDeclaredBody) return refuse(ControlError::bodyTooLarge(length));

    std::size_t bodyStart = end + 4;
    // The subtraction cannot go below zero, since the blank line was found inside the buffer. With
    // end = 100 and a length of 10, the body starts at 104 and 114 bytes are needed; until then
    // the empty Outcome asks for more.
    if (buffer.size() - bodyStart < static_cast<std::size_t>(length)) return {};
    request.body = std::string(buffer.substr(bodyStart, static_cast<std::size_t>(length)));
    Outcome out;
    out.request = std::move(request);
    return out;
}

const char* ControlHTTP::reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 409: return "Conflict";
        case 413: return "Content Too Large";
        case 425: return "Too Early";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        default: return "Error";
    }
}

// Content-Length is the body's size in bytes, not characters, so `body` must be passed in its
// final encoding.
std::string ControlHTTP::answerBytes(int status, std::string_view body, std::string_view contentType) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    out += "Content-Type: ";
    out += contentType;
    out += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    out += body;
    return out;
}

}  // namespace orlen
