/*
 * Turns the raw bytes of a request into the pieces a reply needs and builds the reply's head,
 * holding no state and touching no socket. A connection calls headLength as bytes arrive, hands
 * the head to parse, and matches the target, or its shortPath, to a route. For a stream, range
 * sets the parsed Range line against the file's size, and the result decides the status and
 * lengths given to head.
 */
#include "MediaServe/MeshHttp.hpp"

#include <algorithm>
#include <charconv>

#include "Core/Ascii.hpp"

namespace orlen {

std::optional<std::size_t> MeshHttp::headLength(std::string_view bytes) {
    // An empty first line ends the head at once (and makes it a bad request).
    if (bytes.starts_with("\r\n")) return 2;
    std::size_t at = bytes.find("\r\n\r\n");
    if (at == std::string_view::npos) return std::nullopt;
    // The 4 takes in both line ends: "GET / HTTP/1.1" is 14 bytes, so its head is 18 long.
    return at + 4;
}

std::optional<MeshHttp::Request> MeshHttp::parse(std::string_view head) {
    std::vector<std::string_view> lines;
    std::size_t i = 0;
    while (true) {
        std::size_t crlf = head.find("\r\n", i);
        if (crlf == std::string_view::npos) {
            // The rest after the last CR LF is kept as a line too, so a head cut off before its
            // blank line can still be parsed.
            lines.push_back(head.substr(i));
            break;
        }
        lines.push_back(head.substr(i, crlf - i));
        i = crlf + 2;
    }
    std::vector<std::string_view> words;
    std::string_view first = lines.empty() ? std::string_view() : lines[0];
    for (std::size_t p = 0; p < first.size();) {
        std::size_t space = first.find(' ', p);
        if (space == std::string_view::npos) space = first.size();
        // Runs of spaces make no empty words.
        if (space > p) words.push_back(first.substr(p, space - p));
        p = space + 1;
    }
    if (words.size() < 2) return std::nullopt;
    Request r;
    r.target = std::string(words[1]);
    for (auto line : lines) {
        if (Ascii::startsWithIgnoringCase(line, "range:")) {
            r.rangeLine = std::string(line);
            break;
        }
    }
    return r;
}

// "/library?x=1" gives "/library" and "?a?b" gives "a"; a target with nothing but "?" comes back
// whole. The result is a view into `target`, which must outlive it.
std::string_view MeshHttp::shortPath(std::string_view target) {
    std::size_t p = 0;
    while (p < target.size()) {
        std::size_t q = target.find('?', p);
        if (q == std::string_view::npos) q = target.size();
        if (q > p) return target.substr(p, q - p);
        p = q + 1;
    }
    return target;
}

namespace {

// A decimal signed 64-bit number, an optional sign first; nullopt otherwise.
std::optional<std::int64_t> number(std::string_view text) {
    // from_chars refuses a leading plus, so it is taken off first.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters and values beyond 64 bits both give nullopt.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

MeshHttp::Range MeshHttp::range(const std::optional<std::string>& line, std::int64_t size) {
    Range whole;
    if (!line) return whole;
    std::size_t eq = line->find('=');
    if (eq == std::string::npos) return whole;
    std::string_view bounds = Ascii::trim(std::string_view(*line).substr(eq + 1), " \t");
    std::size_t dash = bounds.find('-');
    if (dash == std::string_view::npos) return whole;
    std::string_view startText = bounds.substr(0, dash);
    auto startNumber = number(startText);
    auto endNumber = number(bounds.substr(dash + 1));
    std::int64_t first = startNumber.value_or(0);
    // An open end, as in "bytes=500-", runs to the last byte.
    std::int64_t last = endNumber.value_or(size - 1);
    if (startText.empty() && endNumber && *endNumber >= 0) {
        // A suffix: the last N bytes.
        first = std::max<std::int64_t>(0, size - *endNumber);
        last = size - 1;
    }
    // With a size of 1000, "900-2000" becomes 900-999, while "1000-" leaves first above last and
    // is unsatisfiable. So is every range on an empty file, whose last is -1.
    last = std::min(last, size - 1);
    if (last < first || first < 0) return Range{Range::Kind::unsatisfiable, first, last};
    return Range{Range::Kind::partial, first, last};
}

std::string_view MeshHttp::reason(int status) {
    if (status == 200) return "OK";
    if (status == 206) return "Partial Content";
    return "Error";
}

std::string MeshHttp::head(int status, std::string_view contentType, std::uint64_t length,
                           const std::vector<std::string>& extra) {
    std::string h = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason(status)) + "\r\n";
    h += "Content-Type: " + std::string(contentType) + "\r\nContent-Length: " + std::to_string(length) + "\r\n";
    // Extra lines come without their line end, which is added here.
    for (const auto& line : extra) h += line + "\r\n";
    h += "Connection: close\r\n\r\n";
    return h;
}

}  // namespace orlen
