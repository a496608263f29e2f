/*
 * Builds and reads the application's own links. Text passes through readURL, which escapes stray
 * bytes before UrlParts parses them, and the parsed address then meets a series of checks in
 * parse, where the first that fails supplies the reason. The verdict is an OrlenLink whose kind
 * tells how its payload is to be read.
 */
#include "ChannelKeys/OrlenLink.hpp"

#include "Core/Ascii.hpp"

namespace orlen {

namespace {

// RFC 3986's characters: unreserved, reserved and "%" of the escapes.
bool inURIAlphabet(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    static constexpr std::string_view others = "-._~:/?#[]@!$&'()*+,;=%";
    // The range test comes first because bytes from 0x80 up are not ASCII and have to be escaped.
    return c < 0x80 && others.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

const std::set<std::string>& OrlenLink::othersHosts() {
    static const std::set<std::string> hosts = {"dropbox-auth", "pair", "show"};
    return hosts;
}

std::string OrlenLink::channelURL(std::string_view id) { return "orlen://channel/" + std::string(id); }

bool OrlenLink::isValidChannelID(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    // The first character is tested apart because the loop below also admits "-".
    if (!lowerOrDigit(id.front())) return false;
    for (char c : id)
        if (!lowerOrDigit(c) && c != '-') return false;
    return true;
}

std::optional<UrlParts> OrlenLink::readURL(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // "%" belongs to the alphabet, so escapes already in the text are not escaped twice.
        if (inURIAlphabet(c)) {
            escaped += ch;
        } else {
            escaped += '%';
            // A space, 0x20, gives digits 2 and 0, hence "%20". Using the unsigned byte keeps the
            // index from going negative for bytes above 0x7F.
            escaped += digits[c >> 4];
            escaped += digits[c & 0xF];
        }
    }
    // The address keeps the text exactly as it came.
    auto url = UrlParts::parse(escaped);
    if (url) url->text = std::string(text);
    return url;
}

OrlenLink OrlenLink::parse(std::string_view text) {
    auto url = readURL(text);
    if (!url) return refused("not a URL");
    return parse(*url);
}

OrlenLink OrlenLink::parse(const UrlParts& url) {
    if (!url.scheme || Ascii::lower(*url.scheme) != scheme) return refused("not a orlen link");
    const std::string host = Ascii::lower(url.host.value_or(""));
    // Must precede the checks below: a link for one of these hosts goes to its owner even when it
    // carries a port or a query.
    if (othersHosts().contains(host)) return notForNavigation(host);
    if (url.user || url.password || url.port) return refused("carries a user, password or port");
    if (url.query || url.fragment) return refused("carries a query or fragment");
    // Spaces and non-ASCII bytes in the path are refused here too, since readURL has turned them
    // into escapes.
    if (url.path.find('%') != std::string::npos) return refused("carries escaped characters");

    // Parts between "/", empty ones kept; one leading and one trailing empty
    // part dropped.
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        auto end = url.path.find('/', start);
        parts.push_back(url.path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // "/abc/" splits into "", "abc" and "" and leaves just "abc". Only one empty part goes from
    // each end, so "//abc" still has two parts and is refused for a channel.
    if (!parts.empty() && parts.front().empty()) parts.erase(parts.begin());
    if (!parts.empty() && parts.back().empty()) parts.pop_back();

    if (host == "home" || host == "library") {
        if (!parts.empty()) return refused(host + " takes no path");
        return host == "home" ? home() : library();
    }
    if (host == channelHost) {
        if (parts.empty()) return refused("names no channel");
        if (parts.size() > 1) return refused("names more than one path part");
        // The id is not lower-cased as the host is, so capital letters in it lead to a refusal.
        if (!isValidChannelID(parts.front())) return refused(inQuotes(parts.front()) + " is not a channel id");
        return channel(parts.front());
    }
    if (host.empty()) return refused("names no destination");
    return refused("unknown destination " + inQuotes(host));
}

std::string OrlenLink::describe() const {
    switch (kind) {
    case Kind::channel: return "channel(" + inQuotes(payload) + ")";
    case Kind::notForNavigation: return "notForNavigation(" + inQuotes(payload) + ")";
    case Kind::refused: return "refused(" + inQuotes(payload) + ")";
    case Kind::home: return "home";
    case Kind::library: return "library";
    }
    return "refused";
}

}  // namespace orlen
