#pragma once
// Character classes and code-point stepping for scanners of text from outside
// that must run in linear time (no regular expressions): space separators,
// the word characters of regular expressions, line breaks, and the marks
// that join the character before them.
#include <cstddef>
#include <string_view>

namespace orlen::unicode {

// General category Zs (the space, no-break space, en and em spaces...).
bool isSpaceSeparator(char32_t c);
// Zs or the tab: what "blank" means for a single line of text.
inline bool isBlank(char32_t c) { return c == U'\t' || isSpaceSeparator(c); }
// Line feed, vertical tab, form feed, carriage return, NEL, and the line and
// paragraph separators.
bool isLineBreak(char32_t c);
// A word character as regular expressions' \w and \b read it: alphabetic,
// marks, decimal digits, connector punctuation, ZWNJ and ZWJ.
bool isWordCharacter(char32_t c);
// A decimal digit as regular expressions' \d reads it (general category Nd).
bool isDecimalDigit(char32_t c);
// A letter, mark or number of any script (general categories L, M and N).
bool isAlphanumeric(char32_t c);
// A letter or number of any script (general categories L and N; marks are not).
bool isLetterOrNumber(char32_t c);
// The Alphabetic property (letters of every script, letter-like numbers and
// marks that are part of a letter).
bool isAlphabetic(char32_t c);
// Whether the code point has a Unicode numeric type (decimal, digit or numeric:
// "5", "٣", "½", "Ⅻ", "三"...).
bool hasNumericType(char32_t c);
// A code point that continues the user-perceived character before it
// (Grapheme_Cluster_Break Extend, ZWJ or SpacingMark).
bool extendsCharacter(char32_t c);

// The code point at `pos` of UTF-8 `text`, moving `pos` past it; an ill-formed
// byte reads as U+FFFD and moves by one. `pos` must be before the end.
char32_t nextCodePoint(std::string_view text, std::size_t& pos);
// The code point that ends at `pos`, moving `pos` to its start; an ill-formed
// byte reads as U+FFFD and moves back by one. `pos` must be after the start.
char32_t previousCodePoint(std::string_view text, std::size_t& pos);

// `text` without the code points for which `drop` holds at either end.
template <typename Pred>
std::string_view trimCodePoints(std::string_view text, Pred drop) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!drop(nextCodePoint(text, next))) break;
        start = next;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t before = end;
        if (!drop(previousCodePoint(text, before))) break;
        end = before;
    }
    return text.substr(start, end - start);
}

}  // namespace orlen::unicode
