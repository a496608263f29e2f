/*
 * Maps letter case by converting UTF-8 to ICU's UTF-16 string, applying the mapping and converting
 * back. Lower-casing pure ASCII skips that round trip, and the initial is made by upper-casing a
 * one-grapheme prefix.
 */
#include "I18n/CaseMapping.hpp"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "I18n/Graphemes.hpp"

namespace orlen::unicode {

std::string lower(std::string_view text) {
    // ASCII has one lower case in every form of the mapping.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

// Folding takes no locale, and its result is meant for comparison: both sides must be folded,
// since "ß" matches "ss" only then.
std::string foldCase(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .foldCase(U_FOLD_CASE_DEFAULT)
        .toUTF8String(out);
    return out;
}

std::string upper(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

// The cut comes before the mapping, so a capital that grows to two letters is kept whole.
std::string upperInitial(std::string_view text) { return upper(graphemePrefix(text, 1)); }

}  // namespace orlen::unicode
