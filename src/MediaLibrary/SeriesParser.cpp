/*
 * Reads series name, season, episode and title out of a file path, and judges from folder names
 * what sort of library place a path lies in. parse looks in the file name for an explicit season
 * and episode, then falls back to weaker marks that lean on the folders around it. The mark's byte
 * range divides the file name: the text before it can name the series, the text after it the
 * episode. Paths are first copied with invalid UTF-8 replaced, and the helpers pass views into
 * that copy, which must outlive them.
 */
#include "MediaLibrary/SeriesParser.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_set>
#include <vector>

#include "I18n/CaseMapping.hpp"
#include "I18n/Folding.hpp"
#include "I18n/Graphemes.hpp"
#include "I18n/SharedPattern.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"
#include "MediaLibrary/MediaKind.hpp"

namespace orlen {

namespace {

using unicode::SharedPattern;

// Every pattern is compiled once for all threads; each thread matches with a
// matcher of its own. The time limit keeps a hostile name from holding up a
// caller (a timed-out search counts as no match).
constexpr std::int32_t patternTimeLimit = 20;

struct Patterns {
    SharedPattern seasonFolder{"^(season|series|s)[\\s._-]*\\d{1,4}$", {false, patternTimeLimit}};
    // Tried in this order. The guards on both sides of the third pattern keep "1920x1080" from
    // reading as season 20, episode 108.
    SharedPattern strong[3] = {
        SharedPattern{"[Ss](\\d{1,4})[\\s._-]*[Ee](\\d{1,4})", {false, patternTimeLimit}},
        SharedPattern{"[Ss]eason[\\s._-]*(\\d{1,4})[\\s._-]*[Ee]pisode[\\s._-]*(\\d{1,4})", {false, patternTimeLimit}},
        SharedPattern{"(?<![\\dxX])(\\d{1,2})[xX](\\d{1,3})(?![\\dxX])", {false, patternTimeLimit}},
    };
    SharedPattern year{"(?:^|[^0-9])(19|20)\\d{2}(?:[^0-9]|$)", {false, patternTimeLimit}};
    // The closing lookahead takes no text, so the mark ends right after the number; "ep 1080p"
    // does not match.
    SharedPattern episodeWordLong{"(?i)(?:^|[\\s._-])(?:ep|episode)[\\s._]*(\\d{1,3})(?=$|[\\s._-])",
                                  {false, patternTimeLimit}};
    // Leaves out the word "episode", which film titles use too: "Saga Episode 4" outside a TV
    // place or season folder is no episode.
    SharedPattern episodeWordShort{"(?i)(?:^|[\\s._-])ep[\\s._]*(\\d{1,3})(?=$|[\\s._-])", {false, patternTimeLimit}};
    SharedPattern spacedDash{"\\s-\\s(\\d{1,3})(?=\\s|$)", {false, patternTimeLimit}};
    // Recognises what is left after the mark of "S01E01-E02" once cleaned: "E02".
    SharedPattern secondEpisode{"^[Ee]\\d{1,4}$", {false, patternTimeLimit}};
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

// Release tags that clean drops. Entries are lower case and without dashes, since a word is looked
// up in lower case, both as it is and with its dashes removed: "WEB-DL" matches "webdl".
const std::unordered_set<std::string_view>& junk() {
    static const std::unordered_set<std::string_view> set{
        "1080p", "720p",   "576p",  "480p",    "360p",     "240p",   "1440p",  "2160p",   "4k",     "uhd",
        "hdr",   "hdr10",  "dv",    "sdr",     "x264",     "x265",   "h264",   "h265",    "hevc",   "avc",
        "xvid",  "divx",   "bluray", "bdrip",  "brrip",    "webrip", "web",    "webdl",   "hdtv",   "dvdrip",
        "remux", "aac",    "ac3",   "eac3",    "dts",      "truehd", "atmos",  "flac",    "mp3",    "opus",
        "proper", "repack", "internal", "limited", "extended", "uncut", "multi", "dual"};
    return set;
}

// A decimal number of ASCII digits; other digits do not read as a number.
std::optional<int> decimal(std::string_view digits) {
    // Nine digits stay below the largest 32-bit int, so the value cannot overflow.
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// A season and episode found in a stem, with the byte range of the matched text: seriesName reads
// up to begin, episodeTitle from end.
struct Marker {
    int season = 0;
    int episode = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The folder names around a path: its components split at "/", with "/"
// standing for the root of an absolute path.
struct PathParts {
    // The views point into the path given to the constructor. "/tv/Show/Season 1/a.mkv" gives "/",
    // "tv", "Show", "Season 1" and "a.mkv", so file is "a.mkv", parent "Season 1" and grandparent
    // "Show".
    std::vector<std::string_view> components;  // the root "/" first for absolute paths
    std::string_view file;
    std::string_view parent;
    std::string_view grandparent;

    explicit PathParts(std::string_view path) {
        if (!path.empty() && path.front() == '/') components.push_back("/");
        std::size_t i = 0;
        while (i < path.size()) {
            std::size_t slash = path.find('/', i);
            if (slash == std::string_view::npos) slash = path.size();
            if (slash > i) components.push_back(path.substr(i, slash - i));
            i = slash + 1;
        }
        std::size_t n = components.size();
        if (n >= 1 && components.back() != "/") file = components.back();
        std::size_t fileIndex = file.empty() ? n : n - 1;
        if (fileIndex >= 1) parent = components[fileIndex - 1];
        if (fileIndex >= 2) grandparent = components[fileIndex - 2];
    }
};

// The whole trimmed name must match, so "Season 2" and "s02" count but "Season 2 Extras" does not.
bool isSeasonFolder(std::string_view name) {
    std::string lower = unicode::lower(unicode::trimWhiteSpace(name));
    return lower == "specials" || patterns().seasonFolder.matchesWhole(lower);
}

std::optional<int> folderSeason(std::string_view name) {
    if (!isSeasonFolder(name)) return std::nullopt;
    std::string lower = unicode::lower(unicode::trimWhiteSpace(name));
    if (lower == "specials") return 0;
    // The name's numeric characters together; a digit outside ASCII does not
    // read as a decimal number.
    std::string digits;
    for (std::size_t i = 0; i < lower.size();) {
        std::size_t len = unicode::sequenceLength(reinterpret_cast<const unsigned char*>(lower.data() + i),
                                                  lower.size() - i);
        // A length of 0 would leave i where it is and the loop without end.
        if (len == 0) return std::nullopt;
        unsigned char c = static_cast<unsigned char>(lower[i]);
        if (len == 1 && c >= '0' && c <= '9') {
            digits += lower[i];
        } else if (len > 1 && !unicode::trimWhiteSpace(std::string_view(lower.data() + i, len)).empty()) {
            // Outside ASCII, a season folder's name holds only white space and
            // digits (\d); such a digit makes the number unreadable.
            return std::nullopt;
        }
        i += len;
    }
    return decimal(digits);
}

// The first pattern that yields two numbers wins, wherever in the stem it matches.
// "Show.S02E05.Title" gives season 2, episode 5 and the range 5 to 11.
std::optional<Marker> strongMark(std::string_view stem) {
    for (const auto& p : patterns().strong) {
        auto m = p.find(stem);
        if (!m) continue;
        if (m->groups.size() < 3 || !m->groups[1] || !m->groups[2]) continue;
        auto season = decimal(m->groups[1]->of(stem));
        auto episode = decimal(m->groups[2]->of(stem));
        if (!season || !episode) continue;
        return Marker{*season, *episode, m->whole().begin, m->whole().end};
    }
    return std::nullopt;
}

SeriesParser::LibraryPlace placeOf(const PathParts& parts);

// Finds an episode number that has no season beside it. The season comes from the parent folder,
// or is 1 when that is no season folder, so parse reports such a hit with strong set to false.
std::optional<Marker> weakMark(const PathParts& parts, std::string_view stem) {
    const std::optional<int> folder = parts.parent.empty() ? std::nullopt : folderSeason(parts.parent);
    const bool inSeasonFolder = folder.has_value();
    const int season = folder.value_or(1);
    bool tvPlace = placeOf(parts) == SeriesParser::LibraryPlace::tv;
    const Patterns& p = patterns();
    // A year suggests a film, so episode words are then ignored; the dash form below is still
    // tried.
    if (!p.year.find(stem)) {
        const SharedPattern& episode = inSeasonFolder || tvPlace ? p.episodeWordLong : p.episodeWordShort;
        if (auto m = episode.find(stem); m && m->groups.size() >= 2 && m->groups[1]) {
            auto number = decimal(m->groups[1]->of(stem));
            if (number && *number > 0) return Marker{season, *number, m->whole().begin, m->whole().end};
        }
    }
    // A bare number after a dash counts only inside a season folder: "Show - 07" in "Season 2" is
    // season 2, episode 7.
    if (inSeasonFolder) {
        if (auto m = p.spacedDash.find(stem); m && m->groups.size() >= 2 && m->groups[1]) {
            auto number = decimal(m->groups[1]->of(stem));
            if (number && *number > 0) return Marker{season, *number, m->whole().begin, m->whole().end};
        }
    }
    return std::nullopt;
}

std::string_view trimChars(std::string_view text, std::string_view chars) {
    std::size_t b = text.find_first_not_of(chars);
    if (b == std::string_view::npos) return {};
    std::size_t e = text.find_last_not_of(chars);
    return text.substr(b, e - b + 1);
}

// Makes a readable name out of file name text: separators become single spaces and release tags
// are dropped, while the other words keep their case. "The.Show.1080p.WEB-DL" becomes "The Show".
std::string clean(std::string_view raw) {
    std::string text(raw);
    for (char& c : text)
        if (c == '_') c = ' ';
    // Dots are separators only when the text has no space: "Dr.Night" is split, "Dr. Night" keeps
    // its dot.
    if (text.find(' ') == std::string::npos) {
        for (char& c : text)
            if (c == '.') c = ' ';
    }
    // Tags glued bracket to bracket ("[1080p][HEVC]") are words of their own.
    for (std::size_t i = 1; i < text.size(); ++i)
        if ((text[i - 1] == ']' || text[i - 1] == ')') && (text[i] == '[' || text[i] == '(')) text.insert(i++, 1, ' ');
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t space = text.find(' ', i);
        if (space == std::string::npos) space = text.size();
        std::string_view word(text.data() + i, space - i);
        i = space + 1;
        if (word.empty()) continue;
        std::string lower = unicode::lower(word);
        std::string trimmed(trimChars(lower, "[]()-"));
        std::string joined = trimmed;
        std::erase(joined, '-');
        if (junk().contains(trimmed) || junk().contains(joined)) continue;
        if (!out.empty()) out += ' ';
        out += word;
    }
    return std::string(trimChars(out, " -._"));
}

// A cleaned series name without the release groups in square brackets that
// lead it ("[Group] Show"): they name who released the files, not the series.
// A year stays: it is how a remake is told apart ("Doctor Who (2005)" is not
// "Doctor Who (1963)"), and a name may be a year ("1923"). A name that would
// lose every word stays whole.
std::string seriesOnly(std::string name) {
    std::string_view rest = name;
    // Each turn removes one group, so "[A] [B] Show" gives "Show"; a bracket that is never closed
    // ends the loop.
    while (rest.starts_with('[')) {
        std::size_t close = rest.find(']');
        if (close == std::string_view::npos) break;
        rest = trimChars(rest.substr(close + 1), " -._");
    }
    return rest.empty() ? name : std::string(rest);
}

// Takes the name from the folder above a season folder, else from the text before the mark, else
// from the parent folder. "Show/Season 1/x S01E02.mkv" and "Show/S01E02.mkv" both give "Show".
std::string seriesName(const PathParts& parts, std::string_view stem, const Marker& mark) {
    bool parentIsSeason = !parts.parent.empty() && isSeasonFolder(parts.parent);
    if (parentIsSeason && !parts.grandparent.empty() && parts.grandparent != "/")
        return seriesOnly(clean(parts.grandparent));
    std::string before = clean(stem.substr(0, mark.begin));
    if (!before.empty()) return seriesOnly(std::move(before));
    if (!parts.parent.empty() && parts.parent != "/")
        return parentIsSeason ? std::string() : seriesOnly(clean(parts.parent));
    return {};
}

// Cleans the text after the mark: ".Pilot.720p" gives "Pilot". A single character or a second
// episode number is no title.
std::optional<std::string> episodeTitle(std::string_view stem, std::size_t after) {
    std::string title = clean(stem.substr(std::min(after, stem.size())));
    if (title.empty() || unicode::graphemeCount(title) <= 1) return std::nullopt;
    if (patterns().secondEpisode.matchesWhole(title)) return std::nullopt;
    return title;
}

const std::unordered_set<std::string_view> personalWords{"family",   "camera",    "dcim",     "personal", "wedding",
                                                         "weddings", "iphone",    "recordings", "vacation", "vacations",
                                                         "birthday", "birthdays", "selfies"};
const std::unordered_set<std::string_view> homeWords{"videos", "video", "movies"};
const std::unordered_set<std::string_view> tvWords{"tv", "television", "anime", "cartoons"};
// Words that may stand beside a TV word without changing the verdict: "Anime and Manga" is a TV
// place, "TV Manuals" is not.
const std::unordered_set<std::string_view> tvCompanions{"and",      "movies", "manga", "kids",  "my",
                                                        "the",      "japanese", "show", "shows", "series"};
const std::unordered_set<std::string_view> filmWords{"movies", "films", "film"};

// Personal words win wherever they stand in the path, so they are searched first. TV and film
// words are then searched from the innermost folder outwards: "TV/Movies/a.mkv" is a film place,
// "Movies/TV/a.mkv" a TV place. The file name itself is not looked at.
SeriesParser::LibraryPlace placeOf(const PathParts& parts) {
    std::vector<std::vector<std::string>> folders;
    std::size_t folderCount = parts.file.empty() ? parts.components.size() : parts.components.size() - 1;
    for (std::size_t i = 0; i < folderCount; ++i) folders.push_back(unicode::foldedWords(parts.components[i]));
    for (const auto& words : folders) {
        bool home = false, homeWord = false;
        for (const auto& w : words) {
            if (personalWords.contains(w)) return SeriesParser::LibraryPlace::personal;
            if (w == "home") home = true;
            if (homeWords.contains(w)) homeWord = true;
        }
        // Both words must be in one folder name: "Home Videos" is personal, while "/home/x/Videos"
        // does not meet this rule.
        if (home && homeWord) return SeriesParser::LibraryPlace::personal;
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        const auto& words = *it;
        bool anyTv = false, allTv = !words.empty();
        bool film = false;
        for (const auto& w : words) {
            if (tvWords.contains(w)) anyTv = true;
            if (!tvWords.contains(w) && !tvCompanions.contains(w)) allTv = false;
            if (filmWords.contains(w)) film = true;
        }
        // Tested before film because "movies" is also a companion word: "TV Movies" is a TV place.
        if (anyTv && allTv) return SeriesParser::LibraryPlace::tv;
        if (film) return SeriesParser::LibraryPlace::movies;
    }
    return SeriesParser::LibraryPlace::unknown;
}

}  // namespace

std::optional<SeriesInfo> SeriesParser::parse(std::string_view rawPath) {
    std::string path = unicode::withReplacements(rawPath);
    PathParts parts(path);
    std::string_view stem = PathText::withoutExtension(parts.file);
    if (stem.empty()) return std::nullopt;
    bool strong = true;
    std::optional<Marker> mark = strongMark(stem);
    if (!mark) {
        strong = false;
        mark = weakMark(parts, stem);
    }
    if (!mark) return std::nullopt;
    std::string series = seriesName(parts, stem, *mark);
    if (series.empty()) return std::nullopt;
    return SeriesInfo{std::move(series), mark->season, mark->episode, episodeTitle(stem, mark->end), strong};
}

// The last component counts as the file even when it names a folder, so "/media/TV" alone is
// unknown.
SeriesParser::LibraryPlace SeriesParser::libraryPlace(std::string_view rawPath) {
    std::string path = unicode::withReplacements(rawPath);
    return placeOf(PathParts(path));
}

}  // namespace orlen
