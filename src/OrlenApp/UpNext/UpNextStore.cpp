#include "UpNext/UpNextStore.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "I18n/CaseMapping.hpp"
#include "I18n/CharacterClass.hpp"
#include "I18n/SharedPattern.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"

namespace orlen {

// The interface's one out-of-line member: its type information lives here.
UpNextStore::~UpNextStore() = default;

namespace {

using unicode::SharedPattern;

// ICU's steps of the match engine (about a millisecond each), per place a
// match is tried: a title that makes a pattern backtrack costs the main loop
// this much at most, then gives no evidence.
constexpr std::int32_t titlePatternTimeLimit = 4;

// The episode markers of a show name, each with all after it, to the end of
// the text; the first two ignore case, the last two begin with a separator.
// The blanks (and for the first two, the one optional separator) before a
// marker are taken by `markerStart`: a pattern that began with them would be
// tried again at every blank of a long run. Runs of blanks that only a
// non-blank can end are possessive for the same reason; the matches are those
// of the patterns written the plain way.
struct TitlePatterns {
    struct Marker {
        SharedPattern pattern;
        bool separatorBefore = false;  // the separator may stand before the match
    };
    Marker marker[4] = {
        {SharedPattern{R"((?i)S\d{1,2}\s*+[:\-\.]?\s*+E\d{1,3}\b.*$)", {false, titlePatternTimeLimit}}, true},
        {SharedPattern{R"((?i)Season\s++\d{1,2}\b.*$)", {false, titlePatternTimeLimit}}, true},
        {SharedPattern{R"([:\-–—|•]\s*+\d{1,2}x\d{2,3}\b.*$)", {false, titlePatternTimeLimit}}, false},
        {SharedPattern{R"([:\-–—|•]\s*+Episode\s++\d{1,3}\b.*$)", {false, titlePatternTimeLimit}}, false},
    };
    SharedPattern episode[3] = {
        SharedPattern{R"((?i)\bS(\d{1,2})\s*+[:\-\.]?\s*+E(\d{1,3})\b)", {false, titlePatternTimeLimit}},
        SharedPattern{R"((?i)\bSeason\s++(\d{1,2})\D{1,12}Episode\s++(\d{1,3})\b)", {false, titlePatternTimeLimit}},
        SharedPattern{R"(\b(\d{1,2})x(\d{2,3})\b)", {false, titlePatternTimeLimit}},
    };
};

const TitlePatterns& titlePatterns() {
    static const TitlePatterns p;
    return p;
}

bool isSeparator(char32_t c) {
    switch (c) {
    case U':': case U'-': case U'\u2013': case U'\u2014': case U'|': case U'\u2022': return true;
    default: return false;
    }
}

// Where a marker found at byte `at` of `text` begins with the white space
// before it and, when `separatorBefore`, one separator with white space
// before that.
std::size_t markerStart(std::string_view text, std::size_t at, bool separatorBefore) {
    auto blanksBefore = [&](std::size_t pos) {
        while (pos > 0) {
            std::size_t before = pos;
            if (!unicode::isWhiteSpace(unicode::previousCodePoint(text, before))) break;
            pos = before;
        }
        return pos;
    };
    std::size_t pos = blanksBefore(at);
    if (separatorBefore && pos > 0) {
        std::size_t before = pos;
        if (isSeparator(unicode::previousCodePoint(text, before))) pos = blanksBefore(before);
    }
    return pos;
}

// What is trimmed from both ends of a show name.
bool nameEdge(char32_t c) {
    switch (c) {
    case U' ': case U':': case U'-': case U'\u2013': case U'\u2014': case U'|': case U'\u2022':
    case U'"': case U'\u201C': case U'\u201D': return true;
    default: return false;
    }
}

// The whole numbers of ASCII digits in `text`, split at every character that
// is not a decimal digit; runs of other digits do not read as numbers.
std::vector<std::int64_t> numbersIn(std::string_view text) {
    std::vector<std::int64_t> numbers;
    std::size_t pos = 0, start = 0;
    auto piece = [&](std::size_t end) {
        std::string_view run = text.substr(start, end - start);
        std::int64_t value = 0;
        auto [stop, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
        if (!run.empty() && ec == std::errc() && stop == run.data() + run.size()) numbers.push_back(value);
    };
    while (pos < text.size()) {
        const std::size_t at = pos;
        if (!unicode::isDecimalDigit(unicode::nextCodePoint(text, pos))) {
            piece(at);
            start = pos;
        }
    }
    piece(text.size());
    return numbers;
}

}  // namespace

std::optional<std::string> UpNextStore::showName(std::string_view title) {
    if (!unicode::isValidUTF8(title)) return std::nullopt;
    std::string text(title);
    for (const auto& marker : titlePatterns().marker) {
        SharedPattern::Outcome outcome = SharedPattern::Outcome::noMatch;
        auto match = marker.pattern.find(text, &outcome);
        if (!match) {
            if (outcome != SharedPattern::Outcome::noMatch) return std::nullopt;
            continue;
        }
        // Each marker runs to the end of the text: one match is all there is.
        const auto whole = match->whole();
        const std::size_t begin = markerStart(text, whole.begin, marker.separatorBefore);
        text.erase(begin, whole.end - begin);
    }
    std::string_view name = unicode::trimCodePoints(text, nameEdge);
    if (name.empty()) return std::string(title);
    return std::string(name);
}

std::string UpNextStore::normalize(std::string_view text) {
    const std::string lowered = unicode::lower(text);
    std::string out;
    out.reserve(lowered.size());
    std::size_t pos = 0;
    std::size_t blanks = 0;  // white space run just kept, in code points
    std::size_t runStart = 0;
    while (pos < lowered.size()) {
        const std::size_t at = pos;
        const char32_t c = unicode::nextCodePoint(lowered, pos);
        if (unicode::isWhiteSpace(c)) {
            // A run of two or more becomes one space.
            if (++blanks == 1) {
                runStart = out.size();
                out.append(lowered, at, pos - at);
            } else {
                out.resize(runStart);
                out.push_back(' ');
            }
        } else if (unicode::isWordCharacter(c)) {
            blanks = 0;
            out.append(lowered, at, pos - at);
        }
        // Anything else is dropped and leaves a white space run going on.
    }
    return std::string(unicode::trimSpaces(out));
}

std::optional<EpisodeKey> UpNextStore::episode(std::string_view title) {
    if (!unicode::isValidUTF8(title)) return std::nullopt;
    for (const SharedPattern& pattern : titlePatterns().episode) {
        SharedPattern::Outcome outcome = SharedPattern::Outcome::noMatch;
        auto match = pattern.find(title, &outcome);
        if (!match && outcome != SharedPattern::Outcome::noMatch) return std::nullopt;
        if (!match) continue;
        const auto numbers = numbersIn(match->whole().of(title));
        if (numbers.size() >= 2) return EpisodeKey{numbers[0], numbers[1]};
    }
    return std::nullopt;
}

bool UpNextStore::isGeneric(std::string_view normalized) {
    return std::find(genericTitles.begin(), genericTitles.end(), normalized) != genericTitles.end();
}

}  // namespace orlen
