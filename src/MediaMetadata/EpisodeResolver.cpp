/*
 * Matches a series name, season and episode read from a file name to a TMDB show, or gives an
 * outcome with no show when the evidence is thin. The name is split from its trailing year,
 * reduced to comparable words and searched, and the hits go through stages from exact to loose,
 * each with its own vote floor. A pick can carry conditions: the episode must be listed in the
 * season, or the path must look like television. The caller's cache holds searches, picks and
 * seasons, refusals included, so further files of one show cost few requests.
 */
#include "MediaMetadata/EpisodeResolver.hpp"

#include <algorithm>

#include "Core/Ascii.hpp"
#include "I18n/Graphemes.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"
#include "MediaLibrary/MediaKind.hpp"
#include "MediaMetadata/ModelTerms.hpp"
#include "MediaMetadata/TextPattern.hpp"

namespace orlen {

namespace {

using Series = TMDB::Series;
using Pick = EpisodeResolver::Pick;

const TextPattern dotsAndUnderscores(R"([._]+)");
const TextPattern trailingYear(R"([\s._-]*[\(\[]?((?:19|20)\d{2})[\)\]]?\s*$)");
// The trailing \S demands text after the mark, so a name that merely ends in "!" has no subtitle.
const TextPattern subtitleMark(R"((:|!| - )\s*\S)");
const TextPattern seasonFolder(
    R"(^(?i)(season|series|staffel|saison|temporada)[ ._-]*\d{1,2}$|^(?i)s\d{1,2}$|^(?i)specials$)");

std::string joined(const std::vector<std::string>& words, std::string_view between) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) out += between;
        out += words[i];
    }
    return out;
}

// Fewer than three characters once the words are run together: too short to search.
bool tooShort(const std::vector<std::string>& words) { return unicode::graphemeCount(joined(words, "")) < 3; }

// Counted so that "of" or "the" cannot make two names look more alike than they are.
std::size_t meaningful(const std::vector<std::string>& words) {
    return static_cast<std::size_t>(
        std::count_if(words.begin(), words.end(), [](const std::string& w) { return !EpisodeResolver::isStopWord(w); }));
}

// The words must be adjacent and in order. The empty check matters because std::search finds an
// empty run at the start of any list.
bool containsRun(const std::vector<std::string>& whole, const std::vector<std::string>& part) {
    if (part.empty() || part.size() > whole.size()) return false;
    return std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

// Most votes first; search order kept among equals.
std::vector<Series> byVotes(std::vector<Series> shows) {
    std::stable_sort(shows.begin(), shows.end(),
                     [](const Series& a, const Series& b) { return a.voteCount > b.voteCount; });
    return shows;
}

// The top of a stage's list stands out: alone, or five times the runner-up's votes.
bool standsOut(const std::vector<Series>& sorted) {
    // Needs a non-empty list already sorted by votes. With a runner-up at 120 votes, 600 stands
    // out and 599 does not.
    return sorted.size() == 1 || sorted[0].voteCount >= 5 * sorted[1].voteCount;
}

// The name part of a show name with a subtitle ("Name: More"); none without one.
std::optional<std::string> beforeSubtitle(const std::string& name) {
    auto m = subtitleMark.find(name);
    if (!m) return std::nullopt;
    return std::string(unicode::trimSpaces(std::string_view(name).substr(0, m->begin)));
}

// Case and diacritics folded, punctuation dropped, white space single and trimmed.
std::string normalisedTitle(std::string_view title) { return TMDB::comparisonForm(title); }

// Strips `levels` components from the end, then names the last one left: for "/tv/Show/Season
// 1/e.mp4", 1 gives "Season 1" and 2 gives "Show". Empty when the path has too few slashes. The
// result points into `path`.
std::string_view parentFolder(std::string_view path, int levels) {
    std::string_view rest = path;
    for (int i = 0; i < levels; ++i) {
        auto slash = rest.rfind('/');
        if (slash == std::string_view::npos) return {};
        rest = rest.substr(0, slash);
    }
    return PathText::lastComponent(rest);
}

}  // namespace

std::optional<std::string> EpisodeResolver::Outcome::title() const {
    // Prefers TMDB's episode name, then the title read from the file, then an unpadded form such
    // as "Show S1 E2".
    if (!show) return std::nullopt;
    if (episodeName) return episodeName;
    if (info.episodeTitle) return info.episodeTitle;
    return show->name + " S" + std::to_string(info.season) + " E" + std::to_string(info.episode);
}

bool EpisodeResolver::isStopWord(std::string_view word) {
    static constexpr std::string_view stop[] = {"the", "a", "an", "of", "and", "in", "on", "to"};
    return std::find(std::begin(stop), std::end(stop), word) != std::end(stop);
}

std::vector<std::string> EpisodeResolver::words(std::string_view name) {
    // Separators must become spaces before folding, which drops punctuation: "Show.Name" would
    // otherwise run together as one word.
    std::string text = dotsAndUnderscores.replaceAll(unicode::withReplacements(name), " ");
    // Folding, "[^\w\s]" dropped, "\s{2,}" made one space, trimmed.
    text = normalisedTitle(text);
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t space = text.find(' ', start);
        if (space == std::string::npos) space = text.size();
        if (space > start) out.push_back(text.substr(start, space - start));
        start = space + 1;
    }
    // A leading article goes only when another word remains, so "The Office" equals "Office" while
    // a show called "The" keeps its name.
    if (out.size() >= 2 && (out[0] == "the" || out[0] == "a" || out[0] == "an")) out.erase(out.begin());
    return out;
}

std::pair<std::string, std::optional<std::string>> EpisodeResolver::split(std::string_view series) {
    std::string text = unicode::withReplacements(series);
    auto m = trailingYear.find(text);
    if (!m) return {text, std::nullopt};
    std::string year;
    // The pattern admits no digits besides the year, so collecting digits drops brackets and
    // separators: "Show.(2005)" yields "2005".
    for (std::size_t i = m->begin; i < m->end; ++i)
        if (text[i] >= '0' && text[i] <= '9') year += text[i];
    std::string name(unicode::trimSpaces(std::string_view(text).substr(0, m->begin)));
    // A name that is nothing but a year, such as "1923", is the title itself and carries no year.
    if (name.empty()) return {text, std::nullopt};
    return {std::move(name), std::move(year)};
}

std::string EpisodeResolver::refusalNote(std::string_view series) {
    return "Searched TMDB for the show \u201C" + split(series).first + "\u201D and found no confident match.";
}

std::string EpisodeResolver::showKey(std::string_view series) {
    // The year stays in the key because it can change the pick, even though the search itself
    // leaves it out.
    return joined(words(series), " ") + "|" + split(series).second.value_or("");
}

std::optional<Pick> EpisodeResolver::bestShow(std::string_view series, const std::vector<Series>& shows) {
    auto [base, year] = split(series);
    const std::vector<std::string> q = words(base);
    // Counted after the article is dropped, so "The Office" is held to the stricter one-word
    // rules.
    const std::size_t n = q.size();
    if (q.empty() || tooShort(q)) return std::nullopt;

    // Exact names.
    std::vector<Series> exact;
    for (const auto& s : shows)
        if (words(s.name) == q) exact.push_back(s);
    // With a year, an exact name from that year wins whatever its votes. Failing that, an exact
    // name with 20 votes or more ends the matching, so a looser stage cannot file the row under a
    // differently named show.
    if (year) {
        for (const auto& s : exact)
            if (s.firstAirYear == year) return Pick{s, false, false};
        for (const auto& s : exact)
            if (s.voteCount > 19) return std::nullopt;
    } else if (!exact.empty()) {
        const Series* best = &exact.front();
        for (const auto& s : exact)
            if (s.voteCount > best->voteCount) best = &s;
        // One-word names are easily hit by chance, so they need 200 votes and both further proofs;
        // longer names need 20 votes and neither. Below these floors the looser stages still get
        // their turn.
        if (n == 1 && best->voteCount > 199) return Pick{*best, true, true};
        if (n > 1 && best->voteCount > 19) return Pick{*best, false, false};
    }

    // Names with a subtitle after a colon, "!" or " - ".
    std::vector<Series> prefixed;
    for (const auto& s : shows) {
        auto before = beforeSubtitle(s.name);
        if (before && !before->empty() && words(*before) == q) prefixed.push_back(s);
    }
    if (!prefixed.empty()) {
        auto sorted = byVotes(std::move(prefixed));
        const Series& top = sorted.front();
        const std::int64_t floor = n == 1 ? 500 : 50;
        // Only the top show is tested against the year; a runner-up from the right year is not
        // tried instead.
        if (top.voteCount >= floor && standsOut(sorted) && (!year || top.firstAirYear == year))
            return Pick{top, true, n == 1};
    }

    // Names that contain the query and not much more.
    std::vector<Series> containing;
    for (const auto& s : shows) {
        auto w = words(s.name);
        if (w.size() <= q.size() || !containsRun(w, q)) continue;
        std::size_t wm = meaningful(w);
        // The query must supply at least two thirds of the meaningful words: 2 of 3 passes (6 < 6
        // is false), 1 of 2 fails (3 < 4).
        if (wm == 0 || 3 * meaningful(q) < 2 * wm) continue;
        containing.push_back(s);
    }
    if (!containing.empty()) {
        auto sorted = byVotes(std::move(containing));
        const Series& top = sorted.front();
        if (top.voteCount > 499 && standsOut(sorted) && (!year || (top.firstAirYear && top.firstAirYear == year)))
            return Pick{top, true, n == 1};
    }
    return std::nullopt;
}

bool EpisodeResolver::looksLikeTV(std::string_view rawPath, const SeriesInfo& info) {
    // The views taken below point into this copy, so it has to live until the function returns.
    const std::string path = unicode::withReplacements(rawPath);
    const auto place = SeriesParser::libraryPlace(path);
    // The refusals come first: a personal place rules television out even for a file that would
    // pass every later test.
    if (place == SeriesParser::LibraryPlace::personal) return false;
    if (place == SeriesParser::LibraryPlace::movies && !info.strongMarker) return false;
    const std::string_view file = PathText::lastComponent(path);
    if (Ascii::lower(PathText::extension(file)) == "mkv") return true;
    if (ModelTerms::hasReleaseTag(file)) return true;
    const std::string_view stem = PathText::withoutExtension(file);
    // Dotted names without spaces count, as in "Show.Name.S01E02", whose stem has two dots.
    if (stem.find(' ') == std::string_view::npos && std::count(stem.begin(), stem.end(), '.') > 1) return true;
    if (place == SeriesParser::LibraryPlace::tv) return true;
    if (info.strongMarker) {
        const auto q = words(split(info.series).first);
        // Looks at the grandparent and then the parent, which covers both "Show/Season 1/file" and
        // "Show/file".
        for (int levels : {2, 1}) {
            std::string_view folder = parentFolder(path, levels);
            if (folder.empty()) continue;
            if (seasonFolder.find(folder)) return true;
            if (words(folder) == q) return true;
        }
    }
    return false;
}

EpisodeResolver::Outcome EpisodeResolver::resolve(const SeriesInfo& info, std::string_view path, TMDB& tmdb,
                                                  Cache& cache) {
    Outcome none{info, std::nullopt, std::nullopt};
    const std::string key = showKey(info.series);
    std::optional<Pick> pick;
    if (auto it = cache.shows.find(key); it != cache.shows.end()) {
        pick = it->second;
    } else {
        const std::string name = split(info.series).first;
        if (tooShort(words(name))) return none;
        auto found = cache.searches.find(name);
        // Searches are kept under the name without its year, so "Show 2005" and "Show 2010" share
        // one request. If the search throws, nothing is stored and a later file asks again.
        if (found == cache.searches.end()) found = cache.searches.emplace(name, tmdb.searchTV(name, 8)).first;
        pick = bestShow(info.series, found->second);
        // An empty pick is stored too, so a refused name is not judged again.
        cache.shows.emplace(key, pick);
    }
    if (!pick) return none;

    bool needsEpisode = pick->needsEpisode, needsContext = pick->needsContext;
    if (!info.strongMarker) {
        // A season read from a folder: only a well-known show, and it must prove itself.
        if (pick->show.voteCount < 200) return none;
        needsEpisode = needsContext = true;
    }

    const std::string seasonKey = std::to_string(pick->show.tmdbID) + "|" + std::to_string(info.season);
    auto season = cache.seasons.find(seasonKey);
    if (season == cache.seasons.end()) {
        std::vector<TMDB::Episode> episodes;
        try {
            episodes = tmdb.season(pick->show.tmdbID, info.season);
        } catch (const TMDB::Err& e) {
            // A 404 or an undecodable answer counts as a season without episodes and is cached as
            // such. Other errors leave uncached, so an outage is not mistaken for a missing
            // season.
            const bool missing = e.kind() == TMDB::Err::Kind::decode ||
                                 (e.kind() == TMDB::Err::Kind::http && e.status() == 404);
            if (!missing) throw;
        }
        season = cache.seasons.emplace(seasonKey, std::move(episodes)).first;
    }
    const TMDB::Episode* ep = nullptr;
    for (const auto& e : season->second)
        if (e.number == info.episode) {
            ep = &e;
            break;
        }
    // Without this condition a missing episode is tolerated: the show is still filed, with no
    // episode name from TMDB.
    if (needsEpisode && !ep) return none;

    if (needsContext && !looksLikeTV(path, info)) {
        // The last way to prove context: the title in the file equals TMDB's name for that very
        // episode once case, diacritics and punctuation are set aside.
        const bool titled = info.episodeTitle && ep && !ep->name.empty() &&
                            normalisedTitle(*info.episodeTitle) == normalisedTitle(ep->name);
        if (!titled) return none;
    }
    Outcome out{info, pick->show, std::nullopt};
    if (ep && !ep->name.empty()) out.episodeName = ep->name;
    return out;
}

}  // namespace orlen
