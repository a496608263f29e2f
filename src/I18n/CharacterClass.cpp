/*
 * Classifies code points and steps through UTF-8 in either direction. Most class tests settle
 * ASCII with plain comparisons and ask ICU's property tables about the rest. Backward stepping
 * finds where a sequence starts and lets the forward step decode it, so both directions yield the
 * same values for well-formed text.
 */
#include "I18n/CharacterClass.hpp"

#include <unicode/uchar.h>

#include "I18n/Utf8.hpp"

namespace orlen::unicode {

bool isSpaceSeparator(char32_t c) {
    if (c < 0x80) return c == U' ';
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWordCharacter(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
    // ZWNJ and ZWJ are format characters, neither alphabetic nor in the categories masked below,
    // so they have to be accepted by name.
    if (c == 0x200C || c == 0x200D) return true;
    const auto cp = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
    const std::int32_t mask = U_GET_GC_MASK(cp);
    // The mask admits what the Alphabetic property leaves out, such as the combining acute U+0301
    // or the undertie U+203F.
    return (mask & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

bool isDecimalDigit(char32_t c) {
    if (c < 0x80) return c >= U'0' && c <= U'9';
    return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

bool isAlphanumeric(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isLetterOrNumber(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool isAlphabetic(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool hasNumericType(char32_t c) {
    if (c < 0x80) return c >= U'0' && c <= U'9';
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool extendsCharacter(char32_t c) {
    // No code point below U+0300, the first combining mark, has one of the three break values, so
    // plain Latin text skips the lookup.
    if (c < 0x300) return false;
    const auto kind = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
}

char32_t nextCodePoint(std::string_view text, std::size_t& pos) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + pos;
    const std::size_t available = text.size() - pos;
    if (*p < 0x80) {
        ++pos;
        return *p;
    }
    const std::size_t length = sequenceLength(p, available);
    // A length of zero means that no well-formed sequence starts here. Consuming one byte keeps a
    // scanning loop moving and lets it pick up again at the next byte.
    if (length == 0) {
        ++pos;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload, and each further byte adds six bits. For "é", C3 A9,
    // the lead gives 3, then 3 << 6 | 0x29 makes 0xE9.
    char32_t c = *p & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (p[i] & 0x3F);
    pos += length;
    return c;
}

char32_t previousCodePoint(std::string_view text, std::size_t& pos) {
    const auto* base = reinterpret_cast<const unsigned char*>(text.data());
    if (base[pos - 1] < 0x80) return base[--pos];
    // A well-formed sequence ending here starts at most three bytes back.
    for (std::size_t back = 2; back <= 4 && back <= pos; ++back) {
        const std::size_t start = pos - back;
        // A continuation byte cannot start a sequence, so the search goes one byte further back.
        if ((base[start] & 0xC0) == 0x80) continue;
        // The sequence must end exactly at `pos`. In C3 A9 A9 the lead found three bytes back
        // covers only two, so the last byte is stray and reads as U+FFFD.
        if (sequenceLength(base + start, back) == back) {
            std::size_t at = start;
            char32_t c = nextCodePoint(text, at);
            pos = start;
            return c;
        }
        // The nearest lead byte settles the matter; a sequence starting before it could not reach
        // across it.
        break;
    }
    --pos;
    return 0xFFFD;
}

}  // namespace orlen::unicode
