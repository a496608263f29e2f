/*
 * Chooses which link harvested from a service's page to open for playback, and explains the choice
 * in words. The channel's rule supplies patterns in order of preference and a list of pieces that
 * rule a link out; links that survive the second are tried against the first, one pattern at a
 * time. When nothing fits, the result carries a tally of the path shapes seen, so that the
 * patterns can be compared with what the page held.
 */
#include "ChannelKeys/WatchLinkRules.hpp"

#include <algorithm>
#include <map>

#include "ChannelKeys/ServiceHosts.hpp"
#include "ChannelKeys/UrlParts.hpp"
#include "Core/PercentEscape.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/Graphemes.hpp"

namespace orlen {

namespace {

// `lowered` must already be in lower case; only the pieces are converted here.
bool containsAny(const std::string& lowered, const std::vector<std::string>& pieces) {
    for (const auto& p : pieces)
        if (lowered.find(unicode::lower(p)) != std::string::npos) return true;
    return false;
}

std::string https(const char* host, const char* path) { return std::string("https://") + host + path; }

}  // namespace

const std::vector<std::string>& WatchLinkRules::commonReject() {
    // These are matched anywhere in the address, so "#" rules out each link that carries a
    // fragment.
    static const std::vector<std::string> list = {"/trailer", "trailer=", "/extras", "/signin",
                                                  "/sign-in", "/login",   "/account", "/legal",
                                                  "/help",    "/gift",    "javascript:", "#"};
    return list;
}

std::optional<WatchLinkRules::Rule> WatchLinkRules::rules(std::string_view channelID) {
    struct Body {
        std::vector<std::string_view> ids;
        std::string page;
        std::vector<std::string> patterns;
    };
    // Channels in one row share a start page and patterns. The order of the patterns is their
    // rank, so moving one changes which link wins.
    static const std::vector<Body> table = {
        {{"disneyplus", "hulu", "pixar", "starwars", "marvel", "natgeo"},
         https(ServiceHosts::disneyPlus, "/"),
         {"/play/", "/video/", "/browse/entity-"}},
        {{"hbomax", "hbo-adultswim"},
         https(ServiceHosts::hboMax, "/home"),
         {"/video/watch/", "urn:hbo:episode:", "urn:hbo:feature:", "/mini-series/", "/movie/"}},
        {{"peacock", "peacock-nbcsports"},
         https(ServiceHosts::peacock, "/watch/home"),
         {"/watch/playback/vod/", "/watch/asset/"}},
    };
    for (const auto& body : table)
        if (std::find(body.ids.begin(), body.ids.end(), channelID) != body.ids.end())
            return Rule{std::string(channelID), body.page, body.patterns, commonReject()};
    return std::nullopt;
}

std::optional<std::string> WatchLinkRules::Choice::url() const {
    if (const auto* p = asPicked()) return p->url;
    return std::nullopt;
}

std::string WatchLinkRules::Choice::describes() const {
    if (const auto* p = asPicked()) return "picked " + p->url + " (" + p->why + ")";
    if (const auto* m = asNoMatch()) {
        std::string shapes;
        for (const auto& s : m->shapes) shapes += (shapes.empty() ? "" : ", ") + s;
        return "NO WATCH LINK: " + std::to_string(m->seen) +
               " links, none matching this service's playback patterns. "
               "CANDIDATES, not a verdict: stale patterns, a profile gate the page is sitting "
               "behind, or rows that had not rendered yet. Read the shapes before widening the "
               "list. Shapes seen: " +
               shapes;
    }
    return "NOT MEASURED: the page handed back no links at all (not loaded, or signed out)";
}

WatchLinkRules::Choice WatchLinkRules::choose(std::string_view channelID, const std::vector<Harvested>& hrefs) {
    auto rule = rules(channelID);
    // An unknown channel is reported as no match even when the list is empty, with the reason put
    // in place of the shapes.
    if (!rule) return Choice::noMatch(static_cast<long long>(hrefs.size()), {"no rule for " + std::string(channelID)});
    if (hrefs.empty()) return Choice::noHrefs();

    // The pointers refer into `hrefs`, which must stay unchanged while they are in use.
    std::vector<std::pair<const Harvested*, std::string>> kept;  // with the lower-cased address
    for (const auto& h : hrefs) {
        std::string lowered = unicode::lower(h.url);
        if (!containsAny(lowered, rule->reject)) kept.emplace_back(&h, std::move(lowered));
    }
    const auto n = rule->playbackPatterns.size();
    // Rank comes before everything else. With "/play/" ahead of "/video/", a plain "/play/1" beats
    // a resumable "/video/2"; only among links matching the same pattern does a resumable one go
    // ahead of the first.
    for (std::size_t k = 0; k < n; ++k) {
        const std::string pattern = unicode::lower(rule->playbackPatterns[k]);
        const Harvested* first = nullptr;
        const Harvested* resumable = nullptr;
        for (const auto& [h, lowered] : kept) {
            if (lowered.find(pattern) == std::string::npos) continue;
            if (!first) first = h;
            if (h->resumable) {
                resumable = h;
                break;
            }
        }
        if (!first) continue;
        const Harvested& chosen = resumable ? *resumable : *first;
        std::string why = chosen.resumable ? "part way through, resumes into the stream; " : "";
        // `k` counts from 0 and the rank shown from 1, so the second of three patterns reads "rank
        // 2 of 3".
        why += "matched \"" + rule->playbackPatterns[k] + "\" (rank " + std::to_string(k + 1) + " of " +
               std::to_string(n) + ")";
        if (!chosen.text.empty()) why += "; \"" + std::string(unicode::graphemePrefix(chosen.text, 50)) + "\"";
        return Choice::picked(chosen.url, std::move(why));
    }
    // The tally covers all harvested links, rejected ones included, in line with the count beside
    // it.
    return Choice::noMatch(static_cast<long long>(hrefs.size()), shapes(hrefs, 8));
}

// Groups links by the first two pieces of their path: "/video/watch/a" and "/video/watch/b"
// together give "/video/watch x2". Links that do not parse, cannot be unescaped or have an empty
// path are left out, so the tallies can add up to less than the number of links.
std::vector<std::string> WatchLinkRules::shapes(const std::vector<Harvested>& hrefs, int limit) {
    std::map<std::string, long long> counts;
    for (const auto& h : hrefs) {
        auto parts = UrlParts::parse(h.url);
        if (!parts) continue;
        // Unescaping comes before the split, so an escaped slash separates pieces like a plain
        // one.
        auto path = percentUnescaped(parts->path);
        if (!path || path->empty()) continue;
        std::vector<std::string> pieces;
        std::size_t at = 0;
        while (at <= path->size() && pieces.size() < 2) {
            auto slash = path->find('/', at);
            auto piece = path->substr(at, slash == std::string::npos ? std::string::npos : slash - at);
            // Empty pieces do not use up one of the two places; a path of "/" alone keeps the
            // shape "/".
            if (!piece.empty()) pieces.push_back(piece);
            if (slash == std::string::npos) break;
            at = slash + 1;
        }
        std::string shape = "/";
        for (std::size_t i = 0; i < pieces.size(); ++i) shape += (i ? "/" : "") + pieces[i];
        ++counts[shape];
    }
    // The map gives text order; a stable sort by count keeps it among equals.
    std::vector<std::pair<std::string, long long>> ranked(counts.begin(), counts.end());
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> out;
    for (const auto& [shape, count] : ranked) {
        // The test precedes the append, so a limit of 0 gives an empty list.
        if (static_cast<long long>(out.size()) >= limit) break;
        out.push_back(shape + " x" + std::to_string(count));
    }
    return out;
}

}  // namespace orlen
