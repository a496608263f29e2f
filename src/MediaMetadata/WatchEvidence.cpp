/*
 * Checks a page address against two tables, the fixed path shapes in this code and a domain list
 * passed in by the caller, and compares show names by their TVmaze normal form. The two tables
 * meet on the channel id, so a channel passes only when both have a row for it. Host, path and
 * configured domains are put in lower case before they are compared. In doubt the tests answer no:
 * false, or no id.
 */
#include "MediaMetadata/WatchEvidence.hpp"

#include "ChannelKeys/UrlParts.hpp"
#include "Core/Hex.hpp"
#include "Core/Json.hpp"
#include "I18n/CaseMapping.hpp"
#include "MediaMetadata/TVmaze.hpp"
#include "Platform/Defaults.hpp"
#include "Platform/Log.hpp"
#include "MediaMetadata/MediaMetadataSettings.hpp"

namespace orlen {

namespace {

enum class PathTest { startsWith, contains };

struct PathShape {
    PathTest test;
    const char* text;
};

struct PlaybackRow {
    const char* channel;
    std::vector<PathShape> shapes;  // tried in order
};

// The rows are built on the first call and live until the program ends, so isPlaybackPage may keep
// a pointer to one. The shape texts must be lower case, because the path is lowered before it is
// tested.
const std::vector<PlaybackRow>& playbackRows() {
    static const std::vector<PlaybackRow> rows = {
        {"netflix", {{PathTest::startsWith, "/watch/"}}},
        {"disneyplus", {{PathTest::startsWith, "/play/"}, {PathTest::startsWith, "/video/"}}},
        {"hbomax", {{PathTest::startsWith, "/video/watch/"}}},
        {"paramountplus", {{PathTest::contains, "/video/"}}},
        {"peacock", {{PathTest::startsWith, "/watch/playback"}, {PathTest::startsWith, "/watch/asset"}}},
        {"crunchyroll", {{PathTest::contains, "/watch/"}}},
        {"primevideo", {{PathTest::contains, "/detail/"}, {PathTest::contains, "/dp/"}}},
        {"appletv", {{PathTest::contains, "/episode/"}}},
        {"hulu", {{PathTest::startsWith, "/watch/"}}},
    };
    return rows;
}

// An address part with its escapes decoded (the parser let only whole escapes through).
std::string unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound keeps both digits inside the text. "%77atch" gives 7 * 16 + 7 = 119, which is
        // "w", and so "watch".
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(Hex::digit(text[i + 1]) * 16 + Hex::digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool onDomain(std::string_view host, std::string_view domain) {
    if (host == domain) return true;
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

bool hasShape(std::string_view path, const PathShape& shape) {
    return shape.test == PathTest::startsWith ? path.starts_with(shape.text)
                                              : path.find(shape.text) != std::string_view::npos;
}

}  // namespace

WatchEvidence::Domains WatchEvidence::publicDomains() {
    return {{"netflix", {"netflix.com"}},
            {"disneyplus", {"disneyplus.com"}},
            {"hbomax", {"max.com", "hbomax.com"}},
            {"paramountplus", {"paramountplus.com"}},
            {"peacock", {"peacocktv.com"}},
            {"crunchyroll", {"crunchyroll.com"}},
            {"primevideo", {"primevideo.com", "amazon.com"}},
            {"appletv", {"tv.apple.com"}},
            {"hulu", {"hulu.com"}}};
}

WatchEvidence::Domains WatchEvidence::configuredDomains(const Defaults& settings) {
    Domains domains = publicDomains();
    auto value = MediaMetadataSettings::watchEvidenceDomains.value(settings);
    if (!value) return domains;
    auto refuse = [&](const std::string& what) {
        Log::line(std::string("ORLEN_METADATA ignores ") + what + " of the setting " +
                  MediaMetadataSettings::watchEvidenceDomains.key());
    };
    if (!value->is_object()) {
        refuse("the value");
        return domains;
    }
    for (auto& [channel, list] : value->items()) {
        std::vector<std::string> names;
        bool readable = list.is_array() && !list.empty();
        // A value that is not a list, or an empty list, skips the loop. One bad entry refuses the
        // whole row, and the channel then keeps its public domains.
        for (auto& name : readable ? list : json::Value::array()) {
            if (!name.is_string() || name.get<std::string>().empty()) {
                readable = false;
                break;
            }
            names.push_back(unicode::lower(name.get<std::string>()));
        }
        if (readable)
            domains[channel] = std::move(names);
        else
            refuse("the row \"" + channel + "\"");
    }
    return domains;
}

bool WatchEvidence::isPlaybackPage(std::string_view channel, std::string_view url, const Domains& domains) {
    auto parts = UrlParts::parse(url);
    if (!parts || parts->scheme != "https" || !parts->host) return false;
    // Decoding comes before lowering because an escape can spell a capital: "%4E" becomes "N",
    // then "n".
    const std::string host = unicode::lower(unescaped(*parts->host));
    const std::string path = unicode::lower(unescaped(parts->path));
    const PlaybackRow* row = nullptr;
    for (auto& r : playbackRows())
        if (channel == r.channel) row = &r;
    auto names = domains.find(std::string(channel));
    if (!row || names == domains.end()) return false;
    bool hostMatches = false;
    for (auto& domain : names->second)
        if ((hostMatches = onDomain(host, domain))) break;
    if (!hostMatches) return false;
    for (auto& shape : row->shapes)
        if (hasShape(path, shape)) return true;
    return false;
}

std::optional<std::int64_t> WatchEvidence::uniqueExactHit(std::string_view title, const std::vector<Hit>& hits,
                                                          std::int64_t pageSize) {
    const std::string wanted = TVmaze::normalize(title);
    if (wanted.empty()) return std::nullopt;
    // With a page size of 20, 19 hits are searched and 20 give no id, even if one of them matches.
    if (static_cast<std::int64_t>(hits.size()) >= pageSize) return std::nullopt;
    std::optional<std::int64_t> found;
    for (auto& hit : hits) {
        if (TVmaze::normalize(hit.name) != wanted) continue;
        // A second match ends the search without an id, even when it repeats the id already found.
        if (found) return std::nullopt;
        found = hit.id;
    }
    return found;
}

bool WatchEvidence::namesAgree(std::string_view a, std::string_view b) {
    const std::string first = TVmaze::normalize(a);
    // Testing one side for emptiness is enough, since the other must equal it.
    return !first.empty() && first == TVmaze::normalize(b);
}

}  // namespace orlen
