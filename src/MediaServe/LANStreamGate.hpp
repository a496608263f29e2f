#pragma once
// Whether a stream request that reached a local HTTP listener may be served:
// this computer's own requests (loopback) always; any other host's only with
// the listener's per-launch key as the query item "k". Pure functions; the
// key is held by the listener that made it and never stored.
#include <optional>
#include <string>
#include <string_view>

namespace orlen {

struct LANStreamGate {
    static constexpr std::string_view keyField = "k";

    // 16 bytes of the system's secure random source as 32 lower-case
    // hexadecimal digits; empty (every outside request refused) when the
    // source fails.
    static std::string newKey();
    // "127.0.0.1", "::1", "localhost" or any "127." text, after cutting a zone
    // suffix at "%"; false for no host. "::ffff:127.0.0.1" is not loopback.
    static bool isLoopback(std::optional<std::string_view> host);
    // Loopback passes; otherwise one query item of `requestTarget` must be
    // exactly "k=" + key, compared as received (no percent-decoding) in
    // constant time for keys of equal length.
    static bool allows(std::optional<std::string_view> remoteHost, std::string_view requestTarget, std::string_view key);
    // `url` with every "k" item removed and "k=" + key appended last; unchanged
    // for an empty key or a text that is no URL.
    static std::string addingKey(std::string_view url, std::string_view key);
};

}  // namespace orlen
