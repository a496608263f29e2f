#pragma once
// Where WebKitGTK keeps one site's storage inside a website-data store:
// "<store>/storage/<T>/<F>/", where T and F are the folder names of the top
// frame's origin and of the frame's origin. A folder name is the unpadded
// base64url of SHA-256 over the origin's text ("https://host", with ":port"
// when it has one) followed by the store's own salt ("storage/salt", 8 random
// bytes), so the same site has other names in every store; WebKit never reads a
// site kept under another store's names. Each site folder holds "origin", the
// two origins in WebKit's persistence encoding: for each, the protocol and the
// host as a 32-bit little-endian length, a byte that is 1 for 8-bit (Latin-1)
// characters or 0 for UTF-16 little-endian ones and the characters, then the
// port as a presence byte and a 16-bit little-endian number. Pure.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Bytes.hpp"

namespace orlen {

struct WebKitOrigin {
    std::string protocol;  // "https"
    std::string host;      // "www.example.com"
    std::optional<std::uint16_t> port;

    // "https://www.example.com", "http://127.0.0.1:8080".
    std::string text() const;
    bool operator==(const WebKitOrigin&) const = default;

    static constexpr std::size_t saltBytes = 8;
    // The folder name of `origin` in a store with `salt`.
    static std::string folderName(const WebKitOrigin& origin, ByteView salt);
};

// The two origins of a site folder's "origin" file.
struct WebKitSite {
    WebKitOrigin top;
    WebKitOrigin frame;
    bool operator==(const WebKitSite&) const = default;

    // None for bytes that are not exactly two encoded origins.
    static std::optional<WebKitSite> parse(ByteView file);
    static Bytes encode(const WebKitSite& site);
};

}  // namespace orlen
