/*
 * Splits an address into its parts by cutting from the outside in: fragment, query, scheme,
 * authority, and what remains is the path. Each part is checked against the characters it may hold
 * as it is cut, and the first bad one ends the parse with nothing. Parts are stored as written,
 * with percent escapes still in place, so callers decode them when they need to.
 */
#include "ChannelKeys/UrlParts.hpp"

#include <cctype>

#include "Core/Hex.hpp"

namespace orlen {

namespace {
bool isUnreserved(char c) {
    // The cast matters: `isalnum` is undefined for negative values, which a plain `char` can hold
    // for non-ASCII bytes.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isSubDelim(char c) {
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}
bool isHex(char c) { return Hex::digit(c) >= 0; }

// Every character is unreserved, a sub-delimiter, one of `extra` or a complete
// percent escape.
bool validPart(std::string_view s, std::string_view extra) {
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            // An escape needs two more characters: "%41" passes, "%4" at the end does not.
            if (i + 2 >= s.size()) return false;
            if (!isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
            i += 2;
            continue;
        }
        if (isUnreserved(c) || isSubDelim(c) || extra.find(c) != std::string_view::npos) continue;
        return false;
    }
    return true;
}

bool validScheme(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

bool validIPLiteral(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!isHex(c) && c != ':' && c != '.') return false;
    return s.find(':') != std::string_view::npos;
}
}  // namespace

std::optional<UrlParts> UrlParts::parse(std::string_view text) {
    UrlParts u;
    u.text = std::string(text);
    std::string_view rest = text;

    // The fragment goes first because it may itself contain "?", "/" and ":"; searching for those
    // earlier would cut in the wrong place.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        auto frag = rest.substr(hash + 1);
        if (!validPart(frag, ":@/?")) return std::nullopt;
        u.fragment = std::string(frag);
        rest = rest.substr(0, hash);
    }
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        auto query = rest.substr(q + 1);
        if (!validPart(query, ":@/?")) return std::nullopt;
        u.query = std::string(query);
        rest = rest.substr(0, q);
    }
    // A scheme is the text before the first ":" when no "/" comes earlier.
    auto colon = rest.find(':');
    auto slash = rest.find('/');
    // "/a:b" is all path, while "10:30" fails because "10" cannot be a scheme. Text such as
    // "host:80/x" reads as scheme "host" with path "80/x".
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
        auto scheme = rest.substr(0, colon);
        if (!validScheme(scheme)) return std::nullopt;
        u.scheme = std::string(scheme);
        rest = rest.substr(colon + 1);
    }
    if (rest.substr(0, 2) == "//") {
        u.hasAuthority = true;
        rest = rest.substr(2);
        auto end = rest.find('/');
        std::string_view authority = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);

        // Cutting at the last "@" leaves an earlier one in the user part, where it is not allowed,
        // so "a@b@c" fails.
        if (auto at = authority.rfind('@'); at != std::string_view::npos) {
            auto info = authority.substr(0, at);
            if (!validPart(info, ":")) return std::nullopt;
            // The first colon divides: "u:p:q" gives user "u" and password "p:q".
            auto c = info.find(':');
            u.user = std::string(info.substr(0, c));
            if (c != std::string_view::npos) u.password = std::string(info.substr(c + 1));
            authority = authority.substr(at + 1);
        }
        std::string_view hostPart = authority;
        std::string_view portPart;
        bool hasPort = false;
        if (!authority.empty() && authority[0] == '[') {
            auto close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            auto literal = authority.substr(1, close - 1);
            if (!validIPLiteral(literal)) return std::nullopt;
            u.host = std::string(literal);
            auto after = authority.substr(close + 1);
            if (!after.empty()) {
                // Only a port may follow the closing bracket: "[::1]:8080" passes, "[::1]x" does
                // not.
                if (after[0] != ':') return std::nullopt;
                hasPort = true;
                portPart = after.substr(1);
            }
        } else {
            auto c = authority.rfind(':');
            if (c != std::string_view::npos) {
                hasPort = true;
                portPart = authority.substr(c + 1);
                hostPart = authority.substr(0, c);
            }
            // No extra characters are allowed, so a second colon, as in "a:b:80" or an IPv6
            // address without brackets, fails here.
            if (!validPart(hostPart, "")) return std::nullopt;
            u.host = std::string(hostPart);
        }
        if (hasPort && !portPart.empty()) {
            // Five digits at most keep the sum at 99999 or below, so `port` cannot overflow before
            // the range test.
            if (portPart.size() > 5) return std::nullopt;
            int port = 0;
            for (char c : portPart) {
                if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
                port = port * 10 + (c - '0');
            }
            if (port > 65535) return std::nullopt;
            u.port = port;
        }
    }
    if (!validPart(rest, ":@/")) return std::nullopt;
    u.path = std::string(rest);
    return u;
}

std::vector<std::string> UrlParts::pathSegments() const {
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty pieces are skipped: "/a//b/" gives "a" and "b". An empty path gives an empty list.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace orlen
