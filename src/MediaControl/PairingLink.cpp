/*
 * Builds, reads and writes the pairing link; a PairingLink comes into being only through make(),
 * which checks the control URL and the code. Reading runs from fromString, which trims, to
 * fromURL, which splits the text with parseUrl, finds the query items while they are still
 * percent-encoded and decodes each value only after the split. parseUrl serves twice, for the link
 * and for the control URL inside it. url() goes the other way, and a link whose texts are UTF-8
 * reads back equal.
 */
#include "MediaControl/PairingLink.hpp"

#include <cstring>

#include <glib.h>

#include "Core/Ascii.hpp"
#include "Core/Hex.hpp"
#include "Core/PercentEscape.hpp"
#include "I18n/Utf8.hpp"

namespace orlen {
namespace {

// Plain ASCII ranges, so the answer does not depend on the locale, and a byte of a multi-byte
// UTF-8 character is neither letter nor digit.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return Hex::digit(c) >= 0; }

// The parts of an absolute URL this link needs, read by RFC 3986: a scheme,
// then only characters a URL may carry (unreserved, reserved, %XX).
struct UrlParts {
    std::string scheme;
    std::string host;   // without IPv6 brackets; empty when there is none
    std::optional<std::string> query;
};

std::optional<UrlParts> parseUrl(std::string_view text) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
    for (size_t i = 1; i < colon; ++i) {
        char c = text[i];
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    // A NUL byte needs its own test below, because strchr would match it with the terminator of
    // this string.
    static constexpr const char* allowed = "-._~:/?#[]@!$&'()*+,;=";
    for (size_t i = colon + 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
            i += 2;
        } else if (!isAlpha(c) && !isDigit(c) && (c == '\0' || !std::strchr(allowed, c))) {
            return std::nullopt;
        }
    }
    UrlParts parts;
    parts.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    // The fragment goes first, so a '?' behind '#' does not start a query; the query goes next, so
    // a '/' or '@' in it cannot be taken for part of the authority.
    size_t hash = rest.find('#');
    if (hash != std::string_view::npos) rest = rest.substr(0, hash);
    size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        parts.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (rest.starts_with("//")) {
        std::string_view afterSlashes = rest.substr(2);
        std::string_view authority = afterSlashes.substr(0, afterSlashes.find('/'));
        size_t at = authority.rfind('@');
        if (at != std::string_view::npos) authority = authority.substr(at + 1);
        std::string_view hostPart = authority;
        std::string_view port;
        if (authority.starts_with('[')) {
            size_t close = authority.find(']');
            if (close == std::string_view::npos) return std::nullopt;
            hostPart = authority.substr(1, close - 1);
            std::string_view after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') return std::nullopt;
                port = after.substr(1);
            }
        } else {
            // Without brackets the first ':' starts the port, so a bare "::1" leaves ":1" as the
            // port and fails the digit test. An empty port, as in "host:", passes.
            size_t portColon = authority.find(':');
            if (portColon != std::string_view::npos) {
                hostPart = authority.substr(0, portColon);
                port = authority.substr(portColon + 1);
            }
            if (hostPart.find_first_of("[]") != std::string_view::npos) return std::nullopt;
        }
        for (char c : port)
            if (!isDigit(c)) return std::nullopt;
        parts.host = std::string(hostPart);
    }
    return parts;
}

// Decodes %XX; absent for a broken escape or bytes that are not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
            out += static_cast<char>(Hex::digit(text[i + 1]) << 4 | Hex::digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    // Checked on the whole result, since one character may span several escapes, as "%C3%A9" does.
    if (!unicode::isValidUTF8Text(out)) return std::nullopt;
    return out;
}

std::string percentEncoded(std::string_view text) {
    return percentEscaped(text, [](unsigned char c) {
        return c != 0 && (isAlpha(static_cast<char>(c)) || isDigit(static_cast<char>(c)) ||
                          std::strchr("-._~:/@", c) != nullptr);
    });
}

bool isSixDigitCode(std::string_view code) {
    if (code.size() != 6) return false;
    for (char c : code)
        if (!isDigit(c)) return false;
    return true;
}

// Both views point into the query text, which must outlive the item. An absent value means there
// was no '='; "n=" has an empty one.
struct QueryItem {
    std::string_view name;
    std::optional<std::string_view> value;
};

// The first item called `name`, if any.
std::optional<QueryItem> firstItem(std::string_view query, std::string_view name) {
    while (true) {
        size_t amp = query.find('&');
        std::string_view item = query.substr(0, amp);
        size_t eq = item.find('=');
        QueryItem q{item.substr(0, eq), std::nullopt};
        if (eq != std::string_view::npos) q.value = item.substr(eq + 1);
        if (q.name == name) return q;
        if (amp == std::string_view::npos) return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

// Nothing for a missing item, one without '=' or one that does not decode. As only the first match
// counts, "c&c=123456" gives nothing for "c".
std::optional<std::string> decodedValue(std::string_view query, std::string_view name) {
    auto item = firstItem(query, name);
    if (!item || !item->value) return std::nullopt;
    return percentDecoded(*item->value);
}

}  // namespace

std::optional<PairingLink> PairingLink::make(std::string macName, std::string controlURL, std::string code) {
    auto parts = parseUrl(controlURL);
    if (!parts) return std::nullopt;
    std::string s = Ascii::lower(parts->scheme);
    if (s != "https" && s != "http") return std::nullopt;
    if (parts->host.empty()) return std::nullopt;
    if (!isSixDigitCode(code)) return std::nullopt;
    return PairingLink(std::move(macName), std::move(controlURL), std::move(code));
}

std::optional<PairingLink> PairingLink::fromURL(std::string_view url) {
    auto parts = parseUrl(url);
    if (!parts || Ascii::lower(parts->scheme) != scheme || Ascii::lower(parts->host) != host) return std::nullopt;
    if (!parts->query || parts->query->empty()) return std::nullopt;
    const std::string& query = *parts->query;

    auto control = decodedValue(query, "u");
    if (!control) return std::nullopt;
    auto controlParts = parseUrl(*control);
    if (!controlParts) return std::nullopt;
    auto code = decodedValue(query, "c");
    if (!code) return std::nullopt;
    std::optional<std::string> name;
    // Without an "n" value the control URL's host becomes the name; "n=" keeps an empty name, and
    // a value that does not decode rejects the link instead of falling back.
    if (auto item = firstItem(query, "n"); item && item->value) {
        name = percentDecoded(*item->value);
        if (!name) return std::nullopt;
    } else {
        name = controlParts->host;
    }
    auto link = make(std::move(*name), std::move(*control), std::move(*code));
    // make() takes no fingerprint, so it is added afterwards. One that does not decode rejects the
    // whole link; an empty one equals none.
    if (auto item = firstItem(query, "f"); link && item && item->value) {
        auto fingerprint = percentDecoded(*item->value);
        if (!fingerprint) return std::nullopt;
        link = link->withFingerprint(std::move(*fingerprint));
    }
    return link;
}

std::optional<PairingLink> PairingLink::fromString(std::string_view text) {
    // Has to come first: the GLib character functions below need valid UTF-8 and do not check for
    // it.
    if (!unicode::isValidUTF8Text(text)) return std::nullopt;
    // GLib's white space: White_Space without vertical tab and NEL.
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end && g_unichar_isspace(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
    // Steps back by whole characters, since white space can take several bytes, as U+3000 does
    // with three.
    while (end > begin) {
        const char* last = g_utf8_find_prev_char(begin, end);
        if (!last || !g_unichar_isspace(g_utf8_get_char(last))) break;
        end = last;
    }
    return fromURL(std::string_view(begin, static_cast<size_t>(end - begin)));
}

std::string PairingLink::url() const {
    return std::string(scheme) + "://" + std::string(host) + "?u=" + percentEncoded(controlURL_) +
           "&c=" + percentEncoded(code_) + "&n=" + percentEncoded(macName_) +
           (fingerprint_.empty() ? std::string() : "&f=" + percentEncoded(fingerprint_));
}

}  // namespace orlen
