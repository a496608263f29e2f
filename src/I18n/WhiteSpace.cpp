/*
 * Trims text from both ends by whole code points and returns a view into the caller's bytes. The
 * two public trims share one scanner and differ in the test they pass: for " a\n", trimSpaces
 * keeps the line feed and trimWhiteSpace removes it.
 */
#include "I18n/WhiteSpace.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace orlen::unicode {

bool isWhiteSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

namespace {

// `text` without the characters `strip` accepts at either end.
template <class Strip>
std::string_view trimBoth(std::string_view text, Strip strip) {
    auto s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        // Ill-formed bytes stop the trimming and stay in the result.
        if (c < 0 || !strip(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t before = end;
        UChar32 c;
        // The backward scan is bounded by start, so text made up entirely of stripped characters
        // ends as an empty view.
        U8_PREV(s, start, before, c);
        if (c < 0 || !strip(c)) break;
        end = before;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

}  // namespace

std::string_view trimWhiteSpace(std::string_view text) {
    return trimBoth(text, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; });
}

std::string_view trimSpaces(std::string_view text) {
    return trimBoth(text, [](UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; });
}

}  // namespace orlen::unicode
