/*
 * Checks and measures UTF-8 at byte level, turning to ICU only to repair ill-formed text.
 * Validation steps through the text by the length of each sequence, so the strict rules live in
 * one place.
 */
#include "I18n/Utf8.hpp"

#include <cstdint>
#include <cstring>

#include <unicode/unistr.h>

namespace orlen::unicode {

std::size_t sequenceLength(const unsigned char* p, std::size_t available) {
    if (available == 0) return 0;
    unsigned char c = p[0];
    if (c < 0x80) return 1;
    std::size_t n;
    // These bounds apply to the second byte alone. After E0 it must be at least A0, because E0 9F
    // BF would be an overlong U+07FF; after F4 it may be at most 8F, which ends the range at
    // U+10FFFF.
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) { n = 3; lo = 0xA0; }
    else if (c == 0xED) { n = 3; hi = 0x9F; }  // no surrogates
    else if (c >= 0xE1 && c <= 0xEF) n = 3;
    else if (c == 0xF0) { n = 4; lo = 0x90; }
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else if (c == 0xF4) { n = 4; hi = 0x8F; }
    else return 0;
    // The length is checked before later bytes are read, so a sequence cut short gives 0 without
    // reading past the end.
    if (available < n) return 0;
    if (p[1] < lo || p[1] > hi) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return n;
}

bool isValidUTF8(std::string_view text) {
    auto p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0, n = text.size();
    while (i < n) {
        if (p[i] < 0x80) { ++i; continue; }
        std::size_t len = sequenceLength(p + i, n - i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

bool isValidUTF8Text(std::string_view text) {
    return text.find('\0') == std::string_view::npos && isValidUTF8(text);
}

bool isASCII(std::string_view text) {
    // Eight bytes at a time: ids and keys are a few dozen bytes, and the
    // ledger asks this of every op it reads or merges.
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        // memcpy avoids an unaligned read, and byte order does not matter because the mask tests
        // the top bit of all eight bytes.
        std::memcpy(&word, text.data() + i, sizeof word);
        high |= word;
    }
    for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
    return (high & 0x8080808080808080ull) == 0;
}

std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    // Continuation bytes are skipped, so a two-byte and a three-byte character count as 2.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

std::string withReplacements(std::string_view text) {
    if (isValidUTF8(text)) return std::string(text);
    // The leading :: selects ICU's own namespace even where orlen::unicode::icu is declared.
    std::string out;
    ::icu::UnicodeString::fromUTF8(::icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toUTF8String(out);
    return out;
}

}  // namespace orlen::unicode
