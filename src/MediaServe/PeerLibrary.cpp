/*
 * Builds playable items from the listings of several peers. Titles and peer names become sort keys
 * that refer to entries by index, and only after sorting are the items made, each with a stream
 * address and, where allowed, an artwork address. The address helpers split off the base's query
 * or fragment, append encoded path text, and put the tail back. Nothing here contacts a peer or
 * keeps state between calls.
 */
#include "MediaServe/PeerLibrary.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>

#include "ChannelKeys/UrlParts.hpp"
#include "Core/Ascii.hpp"
#include "I18n/Normalization.hpp"
#include "I18n/Utf8.hpp"

namespace orlen {

namespace {

// Bytes outside this set are percent-encoded. "%" is not in it, so the input is taken as plain
// text: "%20" becomes "%2520". "/" is in it, so separators survive.
bool pathAllowed(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
}

// Four decimal parts of at most three digits, each up to 255, the first 127.
bool isLoopbackIPv4(std::string_view host) {
    // Counts the parts read so far. The short form "127.1" ends with two and is refused, and
    // "1270.0.0.1" fails because a fourth digit stands where a dot must be.
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t start = i;
        int value = 0;
        while (i < host.size() && host[i] >= '0' && host[i] <= '9' && i - start < 3) value = value * 10 + (host[i++] - '0');
        if (i == start || value > 255) return false;
        if (parts == 0 && value != 127) return false;
        ++parts;
        if (i == host.size()) return parts == 4;
        // A dot after the fourth part is refused too, so "127.0.0.1." does not match.
        if (host[i] != '.' || parts == 4) return false;
        ++i;
    }
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::optional<std::string> artworkURL(const PeerLibrary& library, bool loopbackBase, const std::string& artwork) {
    if (artwork.empty()) return std::nullopt;
    bool file = startsWith(artwork, "file://");
    if (file || startsWith(artwork, "http://") || startsWith(artwork, "https://")) {
        // A picture on the local disk is only taken from this computer's own
        // libraries: another household computer must not make this one open
        // a path of its choosing.
        if (file && !loopbackBase) return std::nullopt;
        // An absolute address that does not parse gives no artwork, while the item itself is still
        // listed.
        if (!UrlParts::parse(artwork)) return std::nullopt;
        return artwork;
    }
    std::string_view relative = artwork;
    if (startsWith(relative, "/")) relative.remove_prefix(1);
    return MeshItems::appendingPath(library.base, relative);
}

}  // namespace

namespace {

// `base` split before its query or fragment, its path ending in "/".
std::pair<std::string, std::string_view> headAndTail(std::string_view base) {
    std::size_t cut = base.find_first_of("?#");
    std::string out(base.substr(0, cut));
    std::string_view tail = cut == std::string_view::npos ? std::string_view() : base.substr(cut);
    // "http://host:port" has an empty path: the first component starts it.
    if (out.empty() || out.back() != '/') out += '/';
    return {std::move(out), tail};
}

void appendEncoded(std::string& out, std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (pathAllowed(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High half first, then low half: byte 0xE9 becomes "%E9". Text beyond ASCII is thus
            // encoded byte by byte.
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
}

}  // namespace

std::string MeshItems::appendingPath(std::string_view base, std::string_view relative) {
    auto [out, tail] = headAndTail(base);
    appendEncoded(out, relative);
    out += tail;
    return out;
}

std::string MeshItems::appendingSegments(std::string_view base, std::string_view relative) {
    auto [out, tail] = headAndTail(base);
    for (std::size_t start = 0;;) {
        std::size_t slash = relative.find('/', start);
        // The last segment has no slash after it, so npos is passed on as the length and takes the
        // rest. Empty segments are kept: "a//b" stays "a//b".
        std::string_view segment = relative.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (segment == ".")
            out += "%2E";
        else if (segment == "..")
            out += "%2E%2E";
        else
            appendEncoded(out, segment);
        if (slash == std::string_view::npos) break;
        out += '/';
        start = slash + 1;
    }
    out += tail;
    return out;
}

bool MeshItems::isLoopbackBase(std::string_view base) {
    auto parts = UrlParts::parse(base);
    if (!parts || !parts->host) return false;
    std::string host = Ascii::lower(*parts->host);
    return host == "localhost" || host == "::1" || host == "0:0:0:0:0:0:0:1" || isLoopbackIPv4(host);
}

std::vector<UnifiedItem> MeshItems::unified(const std::vector<PeerLibrary>& libraries) {
    // Sort keys first, items made once in their final order. A text that is
    // ASCII is its own NFC form and is compared in place.
    std::deque<std::string> composed;
    auto keyOf = [&](const std::string& text) -> std::string_view {
        if (unicode::isASCII(text)) return text;
        // The keys are views into these strings. A deque keeps its elements in place as it grows
        // at the end; a vector could move them and leave earlier keys dangling.
        return composed.emplace_back(unicode::nfc(text));
    };
    struct Keyed {
        std::string_view title, peer;
        // Indexes back into `libraries`, so sorting moves small records instead of whole entries.
        std::uint32_t library, entry;
    };
    std::vector<Keyed> keyed;
    std::size_t total = 0;
    for (const auto& library : libraries) total += library.entries.size();
    keyed.reserve(total);
    for (std::size_t l = 0; l < libraries.size(); ++l) {
        std::string_view peer = keyOf(libraries[l].peer);
        const auto& entries = libraries[l].entries;
        for (std::size_t e = 0; e < entries.size(); ++e)
            keyed.push_back({keyOf(entries[e].title), peer, static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(e)});
    }
    // Code-point order of UTF-8 is its byte order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        // Entries equal in both title and peer keep the order of the libraries, and within one
        // library the order the peer sent.
        if (a.title != b.title) return a.title < b.title;
        return a.peer < b.peer;
    });
    // Both vectors are indexed by library, so the base is parsed once per library and not once per
    // item.
    std::vector<std::string> streams;
    std::vector<char> loopback;
    for (const auto& library : libraries) {
        streams.push_back(appendingPath(library.base, "stream"));
        loopback.push_back(isLoopbackBase(library.base));
    }
    std::vector<UnifiedItem> out;
    out.reserve(keyed.size());
    for (const auto& k : keyed) {
        const auto& library = libraries[k.library];
        const auto& entry = library.entries[k.entry];
        // The id comes from the peer, so it goes through the variant that escapes dot segments: an
        // id of ".." gives ".../stream/%2E%2E" and stays below the stream path.
        auto& item = out.emplace_back(UnifiedItem{library.peer, entry, appendingSegments(streams[k.library], entry.id), std::nullopt});
        if (entry.artwork) item.artworkURL = artworkURL(library, loopback[k.library] != 0, *entry.artwork);
    }
    return out;
}

}  // namespace orlen
