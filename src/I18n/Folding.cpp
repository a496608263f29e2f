/*
 * Folds text in two separate ways. The shared helper removes case, decomposes and drops marks, and
 * serves both the plain folding and the word splitter; its result stays decomposed. The search
 * folding also maps width variants first and recomposes at the end. Compare only texts folded by
 * the same function: a Hangul syllable comes out of the first as separate jamo and out of the
 * second as one character.
 */
#include "I18n/Folding.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace orlen::unicode {

namespace {
icu::UnicodeString folded(std::string_view text, LetterCase letters = LetterCase::lower) {
    // Case first: the root locale's lower "İ" (and its fold) is "i" plus a
    // combining dot, which the mark filter then drops.
    icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (letters == LetterCase::fold) {
        source.foldCase(U_FOLD_CASE_DEFAULT);
    } else {
        source.toLower(icu::Locale::getRoot());
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(source, status) : source;
    // Without decomposition only marks that already stand alone can be dropped, so a precomposed
    // "é" would keep its accent.
    if (U_FAILURE(status)) decomposed = source;
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        // "É" arrives here as "e" plus U+0301, and only the "e" is kept. Spacing marks are of
        // another category and stay.
        if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
        i += U16_LENGTH(c);
    }
    return kept;
}
}  // namespace

std::string foldForSearch(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // If a normalizer cannot be had, the text comes back unfolded rather than empty.
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Width first, so that a full-width capital then folds like its ordinary form.
    icu::UnicodeString narrow;
    for (int32_t i = 0; i < source.length();) {
        UChar32 c = source.char32At(i);
        i += U16_LENGTH(c);
        auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString mapped;
        // Limiting this to wide and narrow forms leaves other compatibility characters alone: "²"
        // does not become "2", as full NFKC would make it.
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkc->getDecomposition(c, mapped)) {
            narrow.append(mapped);
        } else {
            narrow.append(c);
        }
    }
    narrow.foldCase(U_FOLD_CASE_DEFAULT);
    icu::UnicodeString decomposed = nfd->normalize(narrow, status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        // Kana voicing marks are non-spacing too. "ガ" decomposes to "カ" plus U+3099, and
        // half-width "ｶﾞ" reaches the same pair through the width step, so both end as "カ".
        if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
        i += U16_LENGTH(c);
    }
    // Joins again what decomposition split and the filter kept, such as the jamo of a Hangul
    // syllable.
    icu::UnicodeString composed = nfc->normalize(kept, status);
    if (U_FAILURE(status)) composed = kept;
    std::string out;
    composed.toUTF8String(out);
    return out;
}

std::string foldDiacriticsAndCase(std::string_view text, LetterCase letters) {
    std::string out;
    folded(text, letters).toUTF8String(out);
    return out;
}

// Splitting runs on folded text, so accents are gone before words are cut, even those typed as
// separate marks: "Café-Bar 2" gives "cafe", "bar" and "2".
std::vector<std::string> foldedWords(std::string_view text) {
    icu::UnicodeString f = folded(text);
    std::vector<std::string> words;
    icu::UnicodeString word;
    auto flush = [&] {
        // Neighbouring separators, or one at the start, find the word empty and add nothing.
        if (word.isEmpty()) return;
        std::string w;
        word.toUTF8String(w);
        words.push_back(std::move(w));
        word.remove();
    };
    for (int32_t i = 0; i < f.length();) {
        UChar32 c = f.char32At(i);
        if (u_isalpha(c) || u_isdigit(c)) {
            word.append(c);
        } else {
            flush();
        }
        i += U16_LENGTH(c);
    }
    // The last word has no separator after it to trigger the flush.
    flush();
    return words;
}

}  // namespace orlen::unicode
