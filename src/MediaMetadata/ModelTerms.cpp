// Text rules of film matching. Names are mostly ASCII: every rule has a byte
// path for ASCII text and reads other text by grapheme cluster through ICU's
// regular expressions.
#include "MediaMetadata/ModelTerms.hpp"

#include <algorithm>
#include <unordered_set>

#include "Core/Ascii.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/Folding.hpp"
#include "I18n/Graphemes.hpp"
#include "I18n/Letters.hpp"
#include "I18n/Normalization.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"
#include "MediaMetadata/TextPattern.hpp"

namespace orlen {

// Entries are lower case and matched whole, so callers lower their text first. Fragments are
// listed because names are cut at punctuation: "DDP5.1" arrives as "ddp5" and "1", and "WEB-DL" as
// "web" and "dl".
const std::array<std::string_view, 102> ModelTerms::releaseTagList = {
    "480p",     "576p",   "720p",      "1080p",     "1080i",    "2160p",      "4k",       "uhd",     "hdr",
    "hdr10",    "dv",     "dolby",     "vision",    "imax",     "enhanced",   "sdr",      "bluray",  "bdrip",
    "brrip",    "bd",     "web",       "webrip",    "webdl",    "dl",         "hdtv",     "dvdrip",  "dvd",
    "hdrip",    "remux",  "rip",       "criterion", "amzn",     "nf",         "dsnp",     "disneyplus", "hmax",
    "max",      "atvp",   "hulu",      "pcok",      "x264",     "x265",       "h264",     "h265",    "hevc",
    "avc",      "av1",    "10bit",     "8bit",      "aac",      "ac3",        "eac3",     "dts",     "ddp",
    "ddp5",     "dd5",    "atmos",     "truehd",    "flac",     "opus",       "5",        "1",       "7",
    "51",       "71",     "extended",  "remastered", "proper",  "repack",     "limited",  "unrated", "directors",
    "director", "cut",    "theatrical", "edition",  "final",    "v1",         "v2",       "v3",      "v4",
    "eng",      "english", "french",   "spanish",   "korean",   "japanese",   "german",   "italian", "multi",
    "subs",     "sub",    "subbed",    "dubbed",    "dual",     "audio",      "hc",       "hardcoded", "internal",
    "complete", "mkv",    "mp4",
};

// Tags that are also everyday words or bare numbers and so prove nothing alone. Each is in
// releaseTagList too; a tag added only here would have no effect on isStrongTag, which starts from
// that list.
const std::array<std::string_view, 40> ModelTerms::ordinaryTagList = {
    "1",        "5",         "7",        "51",       "71",       "max",    "web",     "cut",
    "final",    "english",   "french",   "spanish",  "korean",   "japanese", "german", "italian",
    "vision",   "proper",    "limited",  "complete", "audio",    "director", "directors", "edition",
    "extended", "theatrical", "internal", "dual",    "multi",    "sub",    "subs",    "dolby",
    "enhanced", "rip",       "dl",       "dv",       "bd",       "hc",     "mkv",     "mp4",
};

namespace {

using WordSet = std::unordered_set<std::string_view>;

// Built once, on first use, by each function's own static initialisation.
const WordSet& releaseTags() {
    // The set holds views, which stay valid because they point at string literals.
    static const WordSet set(ModelTerms::releaseTagList.begin(), ModelTerms::releaseTagList.end());
    return set;
}
const WordSet& ordinaryTags() {
    static const WordSet set(ModelTerms::ordinaryTagList.begin(), ModelTerms::ordinaryTagList.end());
    return set;
}

// At least three digits must follow the prefix, so "IMG_1234" and "DSC00012" match while "Sam 2"
// does not.
const TextPattern cameraPattern(
    R"((?i)^(img|vid|mvi|mov|dsc|dscf|dscn|pxl|gopr|gp|gh|gx|dji|cimg|sam|wp|trim|rpreplay|screen recording)[ _-]?\d{3,})");
// Eight digits, at most one separator, then a time of four to six digits, as in "20190704_153012".
const TextPattern cameraDatePattern(R"(^\d{8}[ _-]\d{4,6})");
// A run of characters whose first scalar is alphabetic or of a numeric type.
const TextPattern wordPiece(R"((?:(?=[\p{Alphabetic}\P{Numeric_Type=None}])\X)+)");
const TextPattern digitRun(R"((?:(?=\P{Numeric_Type=None})\X)+)");
const TextPattern notAlphanumeric(R"([^\p{L}\p{M}\p{N}]+)");
const TextPattern dotsAndUnderscores(R"([._]+)");
const TextPattern doubledSpace(R"(\s{2,})");

bool asciiAlnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool asciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool asciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Cuts the text into the longest runs of bytes that keep accepts. Separators are skipped before
// each run, so no piece is empty: "ab--c" gives "ab" and "c".
template <typename Keep>
std::vector<std::string> asciiPieces(std::string_view text, Keep keep) {
    std::vector<std::string> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && !keep(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t start = i;
        while (i < text.size() && keep(static_cast<unsigned char>(text[i]))) ++i;
        if (i > start) pieces.emplace_back(text.substr(start, i - start));
    }
    return pieces;
}

std::vector<std::string> patternPieces(const TextPattern& pattern, std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (from < text.size()) {
        auto m = pattern.find(text, from);
        // An empty match would leave from where it is and loop forever, so it ends the search.
        if (!m || m->end <= m->begin) break;
        pieces.emplace_back(text.substr(m->begin, m->end - m->begin));
        from = m->end;
    }
    return pieces;
}

std::string lowerText(std::string_view text) {
    return unicode::isASCII(text) ? Ascii::lower(text) : unicode::lower(text);
}

// Counts what a reader sees as characters, so the length limits in year and grounded mean the same
// for accented text as for ASCII.
std::size_t characters(std::string_view text) {
    return unicode::isASCII(text) ? text.size() : unicode::graphemeCount(text);
}

// Four characters beginning "19" or "20" that read as a decimal integer.
bool looksLikeYear(std::string_view piece) {
    return piece.size() == 4 && (piece.starts_with("19") || piece.starts_with("20")) && asciiDigit(piece[2]) &&
           asciiDigit(piece[3]);
}

// Exactly four characters read as a decimal integer.
bool fourDigitNumber(std::string_view text) {
    return text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) { return asciiDigit(c); });
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A space between an ASCII letter and a digit in either order (matches taken
// left to right without overlap, as a regular expression's replace-all takes
// them).
std::string spacedDigits(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (i + 1 < text.size()) {
            unsigned char a = text[i], b = text[i + 1];
            if ((asciiLetter(a) && asciiDigit(b)) || (asciiDigit(a) && asciiLetter(b))) {
                out += ' ';
                // The second character is consumed with the pair and does not start another:
                // "x264hd" becomes "x 264 hd", but "a1b" becomes "a 1b". Titles and file names
                // both pass through here by way of words, so they are split by the same rule.
                out += text[++i];
            }
        }
    }
    return out;
}

// Non-ASCII text is composed again after folding, so that equal words are also equal byte for
// byte, which the plain string comparisons below depend on.
std::string folded(std::string_view text) {
    if (unicode::isASCII(text)) return Ascii::lower(text);
    return unicode::nfc(unicode::foldDiacriticsAndCase(text));
}

}  // namespace

bool ModelTerms::isReleaseTag(std::string_view w) { return releaseTags().contains(w); }
bool ModelTerms::isOrdinaryTag(std::string_view w) { return ordinaryTags().contains(w); }
bool ModelTerms::isStrongTag(std::string_view w) { return isReleaseTag(w) && !isOrdinaryTag(w); }

// Drops what follows the last dot but keeps any folder part. The name is expected to carry its
// extension: "Heat.1995.mkv" gives "Heat.1995". A dot inside a folder name, or one that opens the
// file name, is not taken as an extension.
std::string_view ModelTerms::base(std::string_view fileName) {
    std::size_t slash = fileName.rfind('/');
    std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot <= start) return fileName;
    return fileName.substr(0, dot);
}

std::vector<std::string> ModelTerms::wordPieces(std::string_view text) {
    if (unicode::isASCII(text)) return asciiPieces(text, asciiAlnum);
    // The replaced text is a temporary that lives only until this call ends, which is why the
    // pieces are copied out as strings and not returned as views.
    return patternPieces(wordPiece, unicode::withReplacements(text));
}

// Runs are as long as possible and come from the text as given, extension included. "20190704" is
// therefore one run of eight digits and never yields "2019".
std::vector<std::string> ModelTerms::digitRuns(std::string_view text) {
    if (unicode::isASCII(text)) return asciiPieces(text, asciiDigit);
    return patternPieces(digitRun, unicode::withReplacements(text));
}

// Both patterns are anchored at the start of the base, so the name should come without its folder.
bool ModelTerms::isCameraName(std::string_view fileName) {
    std::string_view b = base(fileName);
    return cameraPattern.find(b) || cameraDatePattern.find(b);
}

// Only strong tags count, so "The.Final.Cut.mkv" has none although "final" and "cut" are both
// release tags.
bool ModelTerms::hasReleaseTag(std::string_view fileName) {
    for (const auto& piece : wordPieces(lowerText(base(fileName))))
        if (isStrongTag(piece)) return true;
    return false;
}

// Gives the words after the last year that no release tag explains.
// "Heat.1995.Bonus.1080p.x264-GRP.mkv" gives "bonus": "1080p" and "x264" are tags, and "grp" is
// the group that ends the base. The group is recognised only beside a strong tag, since otherwise
// a word after a hyphen may belong to the title. Without a year the list is empty.
std::vector<std::string> ModelTerms::untaggedAfterYear(std::string_view fileName) {
    std::string_view b = base(fileName);
    auto pieces = wordPieces(lowerText(b));
    auto yearAt = std::find_if(pieces.rbegin(), pieces.rend(), [](const std::string& p) { return looksLikeYear(p); });
    if (yearAt == pieces.rend()) return {};
    std::optional<std::string> group;
    if (hasReleaseTag(fileName)) {
        // "-" and a run of ASCII letters and digits that ends the base.
        std::size_t start = b.size();
        while (start > 0 && asciiAlnum(static_cast<unsigned char>(b[start - 1]))) --start;
        if (start < b.size() && start > 0 && b[start - 1] == '-') group = Ascii::lower(b.substr(start));
    }
    std::vector<std::string> plain;
    // The base of the reverse iterator already points one past the year. An unset group differs
    // from every string, so nothing is dropped for it.
    for (auto it = yearAt.base(); it != pieces.end(); ++it)
        if (!isReleaseTag(*it) && *it != group) plain.push_back(*it);
    return plain;
}

// Puts a space where an ASCII small letter meets a capital: "TheMatrix" becomes "The Matrix".
std::string ModelTerms::splitCase(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (i + 1 < text.size() && text[i] >= 'a' && text[i] <= 'z' && text[i + 1] >= 'A' && text[i + 1] <= 'Z') {
            out += ' ';
            out += text[++i];
        }
    }
    return out;
}

std::vector<std::string> ModelTerms::words(std::string_view text) {
    // The case split must come before folding, which erases the capitals it looks for.
    // "BladeRunner2049" becomes "Blade Runner2049", then "Blade Runner 2049", then the words
    // "blade", "runner", "2049".
    return wordPieces(folded(spacedDigits(splitCase(text))));
}

std::vector<std::string> ModelTerms::bareWords(std::string_view text) {
    auto list = words(text);
    // One leading article goes, but only when another word remains, so a title that is just "A"
    // keeps its word.
    if (list.size() >= 2 && (list[0] == "the" || list[0] == "a" || list[0] == "an")) list.erase(list.begin());
    return list;
}

// Keeps digits as well as letters, and leaves case alone; core folds the text before calling it.
std::string ModelTerms::letters(std::string_view text) {
    if (unicode::isASCII(text)) {
        std::string out;
        for (char c : text)
            if (asciiAlnum(static_cast<unsigned char>(c))) out += c;
        return out;
    }
    return notAlphanumeric.replaceAll(unicode::withReplacements(text), "");
}

// The title as one unbroken folded word without its article: "The Lion King" gives "lionking". It
// is folded again after joining because composed strings put end to end are not always composed as
// a whole.
std::string ModelTerms::core(std::string_view title) {
    std::string joined;
    for (const auto& w : bareWords(title)) joined += w;
    return letters(folded(joined));
}

// The last fitting run wins, and a number that is a word of the title is passed over. For the
// title "Blade Runner 2049", "Blade.Runner.2049.2017.mkv" gives "2017" and "Blade.Runner.2049.mkv"
// gives none; with no title given, the latter gives "2049".
std::optional<std::string> ModelTerms::year(std::string_view fileName, const std::optional<std::string>& title) {
    if (isCameraName(fileName)) return std::nullopt;
    std::vector<std::string> titleWords;
    if (title) titleWords = words(*title);
    auto runs = digitRuns(fileName);
    for (auto it = runs.rbegin(); it != runs.rend(); ++it)
        if (characters(*it) == 4 && (it->starts_with("19") || it->starts_with("20")) && !contains(titleWords, *it))
            return *it;
    return std::nullopt;
}

// Tells whether the file name itself bears out the candidate: its title must be spelled there and
// its year, if it has one, must be a digit run there.
bool ModelTerms::grounded(const TitleCandidate& candidate, std::string_view fileName) {
    std::string c = core(candidate.title);
    auto bare = bareWords(candidate.title);
    // Titles too short or without a letter would match by chance, so "Up" and "300" are refused.
    // The check for an empty bare also matters to the search below, where an empty sequence
    // matches anything.
    if (characters(c) < 3 || unicode::letterCount(c) == 0 || bare.empty()) return false;
    auto nameWords = words(base(fileName));
    bool spelled = false;
    if (nameWords.size() >= bare.size())
        spelled = std::search(nameWords.begin(), nameWords.end(), bare.begin(), bare.end()) != nameWords.end();
    if (!spelled) {
        std::size_t coreLength = characters(c);
        for (const auto& w : nameWords) {
            std::size_t length = characters(w);
            // Catches titles written without spaces. The name's word needs six characters, and the
            // core must fill at least three quarters of it, reckoned in whole numbers. For
            // "lionking" (8), "lionkinghd" (10) passes with 32 against 30, while "thelionking"
            // (11) fails with 32 against 33.
            if (length >= 6 && 4 * coreLength >= 3 * length && w.find(c) != std::string::npos) {
                spelled = true;
                break;
            }
        }
    }
    if (!spelled) return false;
    if (candidate.year) {
        if (!fourDigitNumber(*candidate.year)) return false;
        // The year must be a whole run, so "1999" is not found in "19990704".
        if (!contains(digitRuns(fileName), *candidate.year)) return false;
    }
    return true;
}

// Gives the searches to try, the full title first and then a version cut at its first strong tag.
// Both must pass grounded, so the list may be empty.
std::vector<TitleCandidate> ModelTerms::queries(const TitleCandidate& candidate, std::string_view fileName) {
    std::string cleaned = dotsAndUnderscores.replaceAll(unicode::withReplacements(candidate.title), " ");
    cleaned = doubledSpace.replaceAll(cleaned, " ");
    cleaned = std::string(unicode::trimWhiteSpace(cleaned));

    std::optional<std::string> kept;
    // The year is kept only when the file name has it and the title does not already use it as a
    // word; "Blade Runner 2049" with the year 2049 is searched without a year.
    if (candidate.year && contains(digitRuns(fileName), *candidate.year) && !contains(words(cleaned), *candidate.year))
        kept = candidate.year;

    std::vector<TitleCandidate> list;
    if (grounded({cleaned, kept}, fileName)) list.push_back({cleaned, kept});

    std::vector<std::string_view> tokens;
    for (std::size_t start = 0;;) {
        std::size_t space = cleaned.find(' ', start);
        // The tokens are views into cleaned, which must not change from here on. Repeated spaces
        // were collapsed and the ends trimmed above, so a title that is not empty gives no empty
        // token.
        tokens.push_back(std::string_view(cleaned).substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    if (tokens.size() < 2) return list;
    std::size_t cut = 0;
    // Starts at the second token so that the first is never cut away, which also lets a cut of 0
    // mean that nothing was found.
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        if (isStrongTag(lowerText(tokens[i])) || (kept && tokens[i] == *kept)) {
            cut = i;
            break;
        }
    }
    if (cut == 0) return list;
    // For "Heat Extended 1080p BluRay" the cut falls at "1080p", leaving "Heat Extended". The
    // ordinary tags at the end then go too, leaving "Heat"; they are dropped only now, once a
    // strong tag has shown that release details follow the title.
    tokens.resize(cut);
    while (tokens.size() > 1 && isReleaseTag(lowerText(tokens.back()))) tokens.pop_back();
    std::string shortTitle;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i) shortTitle += ' ';
        shortTitle += tokens[i];
    }
    if (shortTitle != cleaned && grounded({shortTitle, kept}, fileName)) list.push_back({shortTitle, kept});
    return list;
}

// Without a year in the name, a film needs at least 100 votes. With one, the votes do not count
// and the years must be equal as text: a film a year off, or without a year, is refused.
bool ModelTerms::accepts(const std::optional<std::string>& filmYear, std::int64_t voteCount,
                         const std::optional<std::string>& nameYear) {
    if (!nameYear) return voteCount > 99;
    if (!filmYear) return false;
    return *filmYear == *nameYear;
}

}  // namespace orlen
