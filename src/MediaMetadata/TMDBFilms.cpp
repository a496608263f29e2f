// The film side of the TMDB client: the film search and its memo, the best
// match of a title and year, and the reading of video file names.
#include <algorithm>
#include <charconv>

#include "Core/Ascii.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/Folding.hpp"
#include "I18n/Graphemes.hpp"
#include "I18n/Normalization.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"
#include "MediaMetadata/ReplyDecoding.hpp"
#include "MediaMetadata/TMDB.hpp"
#include "MediaMetadata/TextPattern.hpp"

namespace orlen {

namespace {

const TextPattern notWordOrSpace(R"([^\w\s])");
const TextPattern doubledSpace(R"(\s{2,})");
const TextPattern leadingArticle(R"(^(the|a|an) )");
const TextPattern testWord(R"((?i)\bTEST\b[\s\-]*)");
const TextPattern bracketedYear(R"([\(\[](19\d{2}|20\d{2})[\)\]])");
const TextPattern yearAfterTitle(R"((?<=\S)\s[\(\[]?(19\d{2}|20\d{2})[\)\]]?(?=\s|$))");
const TextPattern releaseTag(
    R"((?i)\b(1080p|720p|2160p|4k|bluray|blu-ray|webrip|web-dl|hdtv|x264|x265|hevc|aac|dts|remux|proper|repack|extended|directors? cut)\b.*$)");
const TextPattern bracketedPart(R"([\[\(][^\]\)]*[\]\)])");
// Technical and edition tags that end a title when a title word stands
// before them ("Memento DVDRip XviD", "Dunkirk IMAX"); a title that begins with
// one keeps it.
const TextPattern furtherTag(R"((?i)(?<=\S)\s+(dvdrip|bdrip|brrip|xvid|divx|hdr|hdr10|h264|h265|imax)\b.*$)");

// A title written for sorting, with its article after a comma ("Matrix, The"),
// read with the article in front again.
std::string articleInFront(std::string title) {
    auto comma = title.rfind(", ");
    if (comma == std::string::npos || comma == 0) return title;
    std::string_view article = std::string_view(title).substr(comma + 2);
    std::string lower = Ascii::lower(article);
    if (lower != "the" && lower != "a" && lower != "an") return title;
    return std::string(article) + " " + title.substr(0, comma);
}

// The title read from the text before the year (or from the whole name).
std::string titleOf(std::string_view text) {
    std::string title = furtherTag.replaceAll(TMDB::tidy(text), "");
    return articleInFront(std::string(unicode::trimWhiteSpace(title)));
}

std::string_view trimmed(std::string_view s, std::string_view chars) {
    std::size_t b = s.find_first_not_of(chars);
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(chars);
    return s.substr(b, e - b + 1);
}

// The first four characters of a date, when it has four.
std::optional<std::string> yearOf(const std::optional<std::string>& date) {
    if (!date || unicode::graphemeCount(*date) < 4) return std::nullopt;
    return std::string(unicode::graphemePrefix(*date, 4));
}

std::optional<long> wholeNumber(const std::string& text) {
    long v = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::string withoutArticle(const std::string& form) { return leadingArticle.replaceAll(form, ""); }

}  // namespace

std::string TMDB::comparisonForm(std::string_view title) {
    // Diacritics go (NFD without its non-spacing marks), then the text is
    // composed again and case-folded in full, with no locale.
    std::string text = unicode::foldCase(unicode::nfc(unicode::foldDiacriticsAndCase(unicode::withReplacements(title))));
    text = notWordOrSpace.replaceAll(text, "");
    text = doubledSpace.replaceAll(text, " ");
    return std::string(Ascii::trim(text, Ascii::spaceAndTab));
}

void TMDB::memoizeSearches() { searchMemo_.emplace(); }

std::vector<Film> TMDB::search(const std::string& title, const std::optional<std::string>& year, std::size_t limit) {
    std::string memoKey = title + '\x1f' + year.value_or("") + '\x1f' + std::to_string(limit);
    if (searchMemo_) {
        auto it = searchMemo_->find(memoKey);
        if (it != searchMemo_->end()) return it->second;
    }
    Query query{{"query", title}, {"include_adult", "false"}};
    if (year) query.emplace_back("year", *year);
    std::string body = get("search/movie", query);
    std::vector<Film> films;
    try {
        json::Value root = reply::parse(body);
        reply::requireObject(root, "");
        const json::Value& results = reply::requiredArray(root, "results", "");
        // Every row is read, so that a bad row anywhere fails the reply.
        for (std::size_t i = 0; i < results.size(); ++i) {
            std::string at = reply::element("results", i);
            const json::Value& row = reply::requireObject(results[i], at);
            Film f;
            f.tmdbID = reply::requiredInt(row, "id", at);
            f.title = reply::requiredString(row, "title", at);
            f.overview = reply::optionalString(row, "overview", at).value_or("");
            f.year = yearOf(reply::optionalString(row, "release_date", at));
            f.posterPath = reply::optionalString(row, "poster_path", at);
            f.popularity = reply::optionalNumber(row, "popularity", at).value_or(0);
            f.voteCount = reply::optionalInt(row, "vote_count", at).value_or(0);
            if (films.size() < limit) films.push_back(std::move(f));
        }
    } catch (const reply::DecodeError& e) {
        throw Err::decode(e.what());
    }
    if (searchMemo_) (*searchMemo_)[memoKey] = films;
    return films;
}

std::optional<Film> TMDB::bestMatch(const std::string& title, const std::optional<std::string>& year,
                                    std::int64_t minVotes) {
    std::vector<Film> results = search(title, year, 5);
    if (results.empty()) return std::nullopt;
    const std::string query = comparisonForm(title);
    std::vector<std::string> forms;
    for (auto& f : results) forms.push_back(comparisonForm(f.title));

    auto sameTitleAndYear = [&]() -> std::optional<Film> {
        for (std::size_t i = 0; i < results.size(); ++i)
            if (forms[i] == query && results[i].year == year) return results[i];
        return std::nullopt;
    };
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (forms[i] != query) continue;
        const Film& exact = results[i];
        if (!year) return exact;
        if (!exact.year) return sameTitleAndYear();
        if (*exact.year == *year) return exact;
        if (auto other = sameTitleAndYear()) return other;
        auto a = wholeNumber(*year), b = wholeNumber(*exact.year);
        if (a && b && std::abs(*a - *b) > 1) return std::nullopt;
        return exact;
    }
    const Film& top = results.front();
    const std::string& topForm = forms.front();
    bool close = topForm.starts_with(query) || query.starts_with(topForm) ||
                 withoutArticle(topForm) == withoutArticle(query);
    if (close && top.voteCount >= minVotes && year && top.year && *top.year == *year) return top;
    return std::nullopt;
}

TMDB::ParsedName TMDB::parseFilename(std::string_view name) {
    std::string text = unicode::withReplacements(name);
    // The last path component without its extension.
    if (auto slash = text.rfind('/'); slash != std::string::npos) text.erase(0, slash + 1);
    if (auto dot = text.rfind('.'); dot != std::string::npos && dot > 0) text.erase(dot);
    for (char& c : text)
        if (c == '_' || c == '.') c = ' ';
    // A name written as one hyphen-joined slug ("the-big-sleep-1946") reads
    // its hyphens as spaces; a name with spaces keeps them ("Spider-Man 2002").
    if (text.find_first_of(" \t") == std::string::npos && std::count(text.begin(), text.end(), '-') >= 2)
        std::replace(text.begin(), text.end(), '-', ' ');
    text = testWord.replaceAll(text, "");

    if (auto m = bracketedYear.find(text)) {
        std::string year(trimmed(std::string_view(text).substr(m->begin, m->end - m->begin), "()[]"));
        std::string_view before = Ascii::trim(std::string_view(text).substr(0, m->begin), Ascii::spaceAndTab);
        if (!before.empty()) return {titleOf(before), year};
    }
    std::optional<unicode::TimedRegex::Span> last;
    for (std::size_t from = 0;;) {
        auto m = yearAfterTitle.find(text, from);
        if (!m) break;
        last = m;
        if (m->end >= text.size() || m->end <= from) break;
        from = m->end;
    }
    if (last) {
        std::string year(trimmed(std::string_view(text).substr(last->begin, last->end - last->begin), " \t()[]"));
        std::string_view before = Ascii::trim(std::string_view(text).substr(0, last->begin), Ascii::spaceAndTab);
        if (!before.empty()) return {titleOf(before), year};
    }
    return {titleOf(text), std::nullopt};
}

std::string TMDB::tidy(std::string_view input) {
    std::string text = unicode::withReplacements(input);
    text = releaseTag.replaceAll(text, "");
    text = bracketedPart.replaceAll(text, "");
    text = doubledSpace.replaceAll(text, " ");
    return std::string(unicode::trimWhiteSpace(text));
}

}  // namespace orlen
