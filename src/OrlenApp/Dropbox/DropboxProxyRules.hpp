#pragma once
// What the Dropbox link proxy answers, apart from its sockets: when a request
// head is complete, how the request line reads, which caller is served, the
// item id a target names, which link from Dropbox may go into a Location
// header, and the exact bytes of every answer.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

struct DropboxProxyRules {
    // A head is read up to its blank line or this many bytes, whichever comes first.
    static constexpr std::size_t maxHead = 16384;
    static constexpr std::string_view streamPrefix = "/stream/";

    struct Request {
        std::string method;
        std::string target;
        // The value of the first "Host" header, spaces trimmed; none without one.
        std::optional<std::string> host;
    };

    // One answer: a 302 to `location`, or a plain text answer.
    struct Answer {
        int status = 0;
        std::string body;
        std::string location;  // with 302 only
        bool operator==(const Answer&) const = default;
    };

    // The buffer holds CR LF CR LF or at least maxHead bytes.
    static bool headComplete(std::string_view buffer);
    // The request line's method and target, and the Host header; none when the
    // line has fewer than two space-separated pieces.
    static std::optional<Request> parse(std::string_view head);

    // Whether a loopback caller names this listener by an address of this
    // machine: `host` is "127.0.0.1", "localhost", "[::1]" or one of
    // `ownAddresses` (IPv6 ones in brackets), followed by ":" and `port`. A
    // page that reached the loopback through a name of its own (DNS
    // rebinding) sends that name and is refused.
    static bool namesThisMachine(const std::optional<std::string>& host, std::uint16_t port,
                                 const std::vector<std::string>& ownAddresses);
    // Whether `host` is one of the loopback names, which need no address list.
    static bool namesLoopback(const std::optional<std::string>& host, std::uint16_t port);

    // The item id of a "/stream/..." target: cut at "?", the prefix dropped,
    // percent-encoding removed; empty when an escape is invalid.
    static std::string itemID(std::string_view target);
    // The link as it may stand in a Location header: an absolute https address
    // with a host and nothing but printable ASCII; none otherwise.
    static std::optional<std::string> usableLink(std::string_view link);

    static Answer redirect(std::string link) { return {302, {}, std::move(link)}; }
    static Answer text(int status, std::string body) { return {status, std::move(body), {}}; }
    // The answer as sent: head and body in one piece.
    static std::string bytes(const Answer& answer);
};

}  // namespace orlen
