/*
 * Typed text is trimmed, given a scheme if it has none, and parsed; without a host there is no
 * result. An address recognised as a YouTube channel page is then rebuilt on the start page's
 * host, and any other is returned as parsed.
 */
#include "ChannelKeys/SiteAddress.hpp"

#include <array>

#include "Core/Ascii.hpp"

namespace orlen {

namespace {
// Length of the white-space character that starts (or, with `atEnd`, ends)
// `s`, else 0. Covers ASCII space and controls \t..\r and the Unicode spaces
// and line separators.
size_t spaceAt(std::string_view s, bool atEnd) {
    if (s.empty()) return 0;
    unsigned char c = atEnd ? s.back() : s.front();
    if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
    static const std::array<std::string_view, 21> wide = {
        "\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82", "\xe2\x80\x83",
        "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89",
        "\xe2\x80\x8a", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80",
        "\xe1\xa0\x8e", "\xef\xbb\xbf",
    };
    for (auto w : wide) {
        // Keeps the subtraction below from wrapping when the text is shorter than the pattern.
        if (s.size() < w.size()) continue;
        auto piece = atEnd ? s.substr(s.size() - w.size()) : s.substr(0, w.size());
        // The whole byte length is returned, so trimming never leaves part of a multi-byte space
        // behind.
        if (piece == w) return w.size();
    }
    return 0;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
}  // namespace

std::string SiteAddress::trimmed(std::string_view text) {
    while (size_t n = spaceAt(text, false)) text.remove_prefix(n);
    while (size_t n = spaceAt(text, true)) text.remove_suffix(n);
    return std::string(text);
}

std::string SiteAddress::domainOf(std::string_view host) {
    std::string h = Ascii::lower(host);
    if (startsWith(h, "www.")) h.erase(0, 4);
    return h;
}

std::optional<UrlParts> SiteAddress::normalize(std::string_view typed, const std::string& youtubeStart) {
    std::string text = trimmed(typed);
    if (text.find("://") == std::string::npos) text = "https://" + text;
    auto url = UrlParts::parse(text);
    if (!url || !url->host || url->host->empty()) return std::nullopt;

    auto youtube = UrlParts::parse(youtubeStart);
    // An empty host would give an empty domain, which find reports in every host.
    if (youtube && youtube->host && !youtube->host->empty()) {
        std::string domain = domainOf(*youtube->host);
        bool onYouTube = Ascii::lower(*url->host).find(domain) != std::string::npos;
        const std::string& p = url->path;
        bool channelPage = startsWith(p, "/@") || startsWith(p, "/channel/") || startsWith(p, "/c/") ||
                           startsWith(p, "/user/");
        if (onYouTube && channelPage) {
            auto parts = url->pathSegments();
            std::string joined = parts.empty() ? std::string() : parts[0];
            // Segments after the second are dropped: /c/name/about gives c/name, then
            // c/name/videos. The slash before it comes from the end of youtubeStart.
            if (parts.size() > 1) joined += "/" + parts[1];
            // If the rebuilt address does not parse, the typed one is returned below.
            if (auto videos = UrlParts::parse(youtubeStart + joined + "/videos")) return videos;
        }
    }
    return url;
}

}  // namespace orlen
