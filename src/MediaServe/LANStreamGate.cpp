/*
 * Guards a stream with a key carried in the query: newKey makes it, addingKey puts it into an
 * address, and allows looks for it in the request that comes back. An empty key, which newKey
 * gives on failure, leaves addresses unchanged and admits loopback requests only.
 */
#include "MediaServe/LANStreamGate.hpp"

#include <vector>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "ChannelKeys/UrlParts.hpp"
#include "Core/Hex.hpp"

namespace orlen {

namespace {

// Splits like a split that drops empty pieces: an empty piece neither counts
// towards `maxSplits` nor is kept.
std::vector<std::string_view> split(std::string_view text, char separator, std::size_t maxSplits) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Once the limit is reached the rest stays whole: "/a?k=1?2" split once at "?" gives "/a"
        // and "k=1?2". The pieces are views, so the text must outlive them.
        if (pieces.size() == maxSplits) break;
        if (text[i] != separator) continue;
        if (i > start) pieces.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

constexpr std::size_t unlimited = static_cast<std::size_t>(-1);

bool sameBytes(std::string_view a, std::string_view b) {
    // The lengths must match first, because CRYPTO_memcmp reads the same number of bytes from both
    // sides.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hexadecimal digits after it is kept as it stands.
        if (text[i] == '%' && i + 2 < text.size() && Hex::digit(text[i + 1]) >= 0 && Hex::digit(text[i + 2]) >= 0) {
            out += static_cast<char>(Hex::digit(text[i + 1]) * 16 + Hex::digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string LANStreamGate::newKey() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    return Hex::encode(ByteView(bytes, sizeof bytes), Hex::Case::lower);
}

bool LANStreamGate::isLoopback(std::optional<std::string_view> host) {
    if (!host) return false;
    auto pieces = split(*host, '%', unlimited);
    std::string_view h = pieces.empty() ? std::string_view() : pieces.front();
    return h == "127.0.0.1" || h == "::1" || h == "localhost" || h.substr(0, 4) == "127.";
}

bool LANStreamGate::allows(std::optional<std::string_view> remoteHost, std::string_view requestTarget,
                           std::string_view key) {
    // This comes before the test for an empty key, so local requests pass even when no key could
    // be made. An unknown host has to show the key.
    if (remoteHost && isLoopback(remoteHost)) return true;
    if (key.empty()) return false;
    auto halves = split(requestTarget, '?', 1);
    if (halves.size() < 2) return false;
    for (std::string_view item : split(halves[1], '&', unlimited)) {
        auto pair = split(item, '=', 1);
        if (pair.size() == 2 && pair[0] == keyField && sameBytes(pair[1], key)) return true;
    }
    return false;
}

std::string LANStreamGate::addingKey(std::string_view url, std::string_view key) {
    if (key.empty()) return std::string(url);
    auto parts = UrlParts::parse(url);
    if (!parts) return std::string(url);
    std::size_t fragmentAt = url.find('#');
    std::string_view beforeFragment = url.substr(0, fragmentAt);
    std::string_view fragment = fragmentAt == std::string_view::npos ? std::string_view() : url.substr(fragmentAt);
    std::size_t queryAt = beforeFragment.find('?');
    std::string out(beforeFragment.substr(0, queryAt));
    std::string query;
    if (queryAt != std::string_view::npos) {
        std::string_view rest = beforeFragment.substr(queryAt + 1);
        std::size_t start = 0;
        while (start <= rest.size()) {
            std::size_t end = rest.find('&', start);
            if (end == std::string_view::npos) end = rest.size();
            std::string_view item = rest.substr(start, end - start);
            // The name is decoded before the comparison, so "%6B=old" is dropped like "k=old".
            // Empty items go too.
            if (!item.empty() && percentDecoded(item.substr(0, item.find('='))) != keyField) {
                if (!query.empty()) query += '&';
                query += item;
            }
            start = end + 1;
        }
    }
    if (!query.empty()) query += '&';
    query += keyField;
    query += '=';
    query += key;
    out += '?';
    out += query;
    out += fragment;
    return out;
}

}  // namespace orlen
