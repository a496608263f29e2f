/*
 * Turns the raw text of a request into a decision's ingredients and an answer back into wire text,
 * with no sockets and no state. A caller collects bytes until headComplete holds, passes them to
 * parse, and checks the resulting host against the listener's port. The target then yields an item
 * id, and a link found for it has to pass usableLink before it goes into a redirect that bytes
 * writes out.
 */
#include "Dropbox/DropboxProxyRules.hpp"

#include <algorithm>

#include "ChannelKeys/UrlParts.hpp"
#include "Core/Ascii.hpp"
#include "Core/PercentEscape.hpp"

namespace orlen {

namespace {

std::string_view reason(int status) {
    switch (status) {
        case 302: return "Found";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        default: return "Error";
    }
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

bool DropboxProxyRules::headComplete(std::string_view buffer) {
    return buffer.size() >= maxHead || buffer.find("\r\n\r\n") != std::string_view::npos;
}

std::optional<DropboxProxyRules::Request> DropboxProxyRules::parse(std::string_view head) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        auto end = head.find("\r\n", start);
        // Without a further CR LF the rest of the head becomes the last line, so `lines` holds at
        // least one entry even for empty input and front() below is valid.
        if (end == std::string_view::npos) {
            lines.push_back(head.substr(start));
            break;
        }
        lines.push_back(head.substr(start, end - start));
        start = end + 2;
    }
    std::vector<std::string_view> pieces;
    std::string_view line = lines.front();
    for (std::size_t i = 0; i < line.size();) {
        auto space = line.find(' ', i);
        if (space == std::string_view::npos) space = line.size();
        // Runs of spaces yield no empty pieces, so "GET  /stream/a" still gives the target as the
        // second piece.
        if (space > i) pieces.push_back(line.substr(i, space - i));
        i = space + 1;
    }
    if (pieces.size() < 2) return std::nullopt;
    Request request{std::string(pieces[0]), std::string(pieces[1]), std::nullopt};
    // Stops at the blank line, so text after the head is not read as a header.
    for (std::size_t i = 1; i < lines.size() && !lines[i].empty(); ++i) {
        auto colon = lines[i].find(':');
        if (colon == std::string_view::npos) continue;
        if (Ascii::lower(trimmed(lines[i].substr(0, colon))) != "host") continue;
        request.host = std::string(trimmed(lines[i].substr(colon + 1)));
        break;
    }
    return request;
}

bool DropboxProxyRules::namesLoopback(const std::optional<std::string>& host, std::uint16_t port) {
    return namesThisMachine(host, port, {});
}

bool DropboxProxyRules::namesThisMachine(const std::optional<std::string>& host, std::uint16_t port,
                                         const std::vector<std::string>& ownAddresses) {
    // Port 0 is what a stopped listener reports, so it matches no caller.
    if (!host || port == 0) return false;
    const std::string suffix = ":" + std::to_string(port);
    // The port must be written out: with port 8080, "localhost:8080" leaves the name "localhost",
    // while a bare "localhost" is refused. The match also keeps the length subtraction below from
    // wrapping.
    if (!host->ends_with(suffix)) return false;
    std::string name = Ascii::lower(std::string_view(*host).substr(0, host->size() - suffix.size()));
    if (name == "127.0.0.1" || name == "localhost" || name == "[::1]") return true;
    return std::any_of(ownAddresses.begin(), ownAddresses.end(),
                       [&](const std::string& own) { return Ascii::lower(own) == name; });
}

std::string DropboxProxyRules::itemID(std::string_view target) {
    target = target.substr(0, target.find('?'));
    // Drops the prefix by length without comparing it, so the caller must already know the target
    // starts with it. "/stream/id%3Aab?k=1" becomes "id%3Aab", then "id:ab"; a shorter target
    // gives an empty id.
    target.remove_prefix(std::min(target.size(), streamPrefix.size()));
    return percentUnescaped(target).value_or("");
}

std::optional<std::string> DropboxProxyRules::usableLink(std::string_view link) {
    // A CR or LF here would end the Location line early and let the link add headers of its own.
    // The unsigned type makes bytes from 0x80 up compare as large values, not negative ones.
    for (unsigned char c : link)
        if (c <= 0x20 || c >= 0x7f) return std::nullopt;
    auto parts = UrlParts::parse(link);
    if (!parts || !parts->scheme || Ascii::lower(*parts->scheme) != "https" || !parts->hasAuthority ||
        !parts->host || parts->host->empty())
        return std::nullopt;
    return std::string(link);
}

std::string DropboxProxyRules::bytes(const Answer& answer) {
    // The location is written as it stands, so it must have come through usableLink.
    if (answer.status == 302)
        return "HTTP/1.1 302 Found\r\nLocation: " + answer.location +
               "\r\nCache-Control: no-store\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + std::string(reason(answer.status)) +
                      "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(answer.body.size()) +
                      "\r\nConnection: close\r\n\r\n";
    out += answer.body;
    return out;
}

}  // namespace orlen
