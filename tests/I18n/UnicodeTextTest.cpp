// UTF-8 checks, NFC, case, grapheme clusters and white space as every library
// that takes text from outside reads them.
#include <string>

#include <gtest/gtest.h>

#include "I18n/CaseMapping.hpp"
#include "I18n/CharacterClass.hpp"
#include "I18n/Folding.hpp"
#include "I18n/Graphemes.hpp"
#include "I18n/Normalization.hpp"
#include "I18n/NumberText.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"

using namespace orlen::unicode;
using namespace std::string_view_literals;

TEST(Utf8, OnlyWellFormedSequencesAreValid) {
    struct Case {
        std::string_view text;
        bool valid, validText;
    } cases[] = {
        {"", true, true},
        {"plain", true, true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac", true, true},  // 2-, 3- and 4-byte forms
        {"a\0b"sv, true, false},                                  // NUL: UTF-8, but no C string
        {"\xc0\xaf", false, false},                               // overlong "/"
        {"\xe0\x80\xaf", false, false},                           // overlong, three bytes
        {"\xed\xa0\x80", false, false},                           // a surrogate
        {"\xf4\x90\x80\x80", false, false},                       // beyond U+10FFFF
        {"\xe2\x82", false, false},                               // cut short
        {"\x80", false, false},                                   // a lone continuation byte
        {"\xff", false, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(isValidUTF8(c.text), c.valid) << c.text;
        EXPECT_EQ(isValidUTF8Text(c.text), c.validText) << c.text;
    }
    EXPECT_TRUE(isASCII("a\x7f"));
    EXPECT_FALSE(isASCII("\xc3\xa9"));
    // The check reads eight bytes at a time: one high byte is found at every
    // place of texts around and across those words.
    for (std::size_t length = 0; length <= 20; ++length) {
        std::string text(length, '\x7f');
        EXPECT_TRUE(isASCII(text)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            for (char high : {'\x80', '\xff'}) {
                std::string marked = text;
                marked[at] = high;
                EXPECT_FALSE(isASCII(marked)) << length << " " << at;
            }
        }
    }
    EXPECT_EQ(codePointCount("caf\xc3\xa9\xf0\x9f\x8e\xac"), 5u);
    EXPECT_EQ(withReplacements("ok"), "ok");
    EXPECT_EQ(withReplacements("a\xff" "b"), "a\xef\xbf\xbd" "b");
}

TEST(Normalization, NfcComposesAndLeavesTheRestAlone) {
    struct Case {
        std::string_view text, want;
    } cases[] = {
        {"plain", "plain"},
        {"e\xcc\x81", "\xc3\xa9"},                     // e + combining acute: é
        {"\xc3\xa9", "\xc3\xa9"},                      // already composed
        {"\xe1\x84\x80\xe1\x85\xa1", "\xea\xb0\x80"},  // Hangul jamo: 가
        {"\xe2\x84\xab", "\xc3\x85"},                  // Ångström sign: Å
        {"e\xcc\x81\xff", "e\xcc\x81\xff"},            // not UTF-8: unchanged
    };
    for (auto& c : cases) EXPECT_EQ(nfc(c.text), c.want) << c.text;
}

TEST(CaseMapping, LowerCaseOfTheRootLocale) {
    struct Case {
        std::string_view text, want;
    } cases[] = {
        {"Watch NOW", "watch now"},
        {"\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9"},                  // ÉTÉ
        {"I\xc4\xb0", "ii\xcc\x87"},                                 // İ keeps its dot: no Turkish rule
        {"\xce\x9f\xce\x94\xce\x9f\xce\xa3", "\xce\xbf\xce\xb4\xce\xbf\xcf\x82"},  // ΟΔΟΣ: final sigma
        {"@AZ[`az{\t\x7f", "@az[`az{\t\x7f"},  // ASCII: only A to Z change
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(lower(c.text), c.want) << c.text;
}

TEST(Graphemes, CountsAndCutsUserPerceivedCharacters) {
    struct Case {
        std::string_view text;
        std::size_t count;
        std::string_view firstTwo;
    } cases[] = {
        {"", 0, ""},
        {"abc", 3, "ab"},
        {"a\r\nb", 3, "a\r\n"},                                        // CR LF is one
        {"e\xcc\x81x", 2, "e\xcc\x81x"},                               // e + accent is one
        {"\xf0\x9f\x87\xab\xf0\x9f\x87\xb7!", 2, "\xf0\x9f\x87\xab\xf0\x9f\x87\xb7!"},  // a flag is one
        {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb ok", 4, "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb "},  // ZWJ sequence
        {"a\xff\xfe", 3, "a\xff"},                                     // each bad byte counts as one
    };
    for (auto& c : cases) {
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.text;
        EXPECT_EQ(graphemePrefix(c.text, 2), c.firstTwo) << c.text;
        EXPECT_EQ(graphemePrefix(c.text, 100), c.text) << c.text;
        EXPECT_EQ(graphemePrefix(c.text, 0), "") << c.text;
        auto clusters = graphemes(c.text);
        EXPECT_EQ(clusters.size(), c.count) << c.text;
        std::string joined;
        for (auto cluster : clusters) joined += cluster;
        EXPECT_EQ(joined, c.text);
        if (c.count >= 2) {
            EXPECT_EQ(std::string(clusters[0]) + std::string(clusters[1]), c.firstTwo) << c.text;
        }
    }
}

TEST(CharacterClass, AlphabeticAndNumericTypes) {
    struct Case {
        char32_t c;
        bool alphabetic, numeric, letterOrNumber;
    } cases[] = {
        {U'A', true, false, true},     {U'z', true, false, true},  {U'7', false, true, true},
        {U'-', false, false, false},   {U'_', false, false, false}, {U' ', false, false, false},
        {U'\u00C9', true, false, true},  // É
        {U'\u0416', true, false, true},  // Ж
        {U'\u0663', false, true, true},  // Arabic-Indic three
        {U'\u00BD', false, true, true},  // ½
        {U'\u216B', true, true, true},   // Ⅻ: a letter-like number
        {U'\u4E09', true, true, true},   // 三 has a numeric value
        {U'\u0301', false, false, false}, // a combining accent on its own
        {U'\u2605', false, false, false}, // a star
    };
    for (auto& c : cases) {
        EXPECT_EQ(isAlphabetic(c.c), c.alphabetic) << static_cast<std::uint32_t>(c.c);
        EXPECT_EQ(hasNumericType(c.c), c.numeric) << static_cast<std::uint32_t>(c.c);
        EXPECT_EQ(isLetterOrNumber(c.c), c.letterOrNumber) << static_cast<std::uint32_t>(c.c);
    }
}

TEST(NumberText, GroupsDigitsForTheLocale) {
    struct Case {
        std::int64_t value;
        const char* locale;
        const char* want;
    } cases[] = {
        {1204, "en_US", "1,204"},         {3310, "en_US.UTF-8", "3,310"},  {1234567, "de_DE.UTF-8@euro", "1.234.567"},
        {1234, "fr_FR", "1\u202f234"},    {999, "de_DE", "999"},           {0, "en_US", "0"},
        {-12345, "en_US", "-12,345"},     {1204, "C", "1204"},             {1204, "POSIX", "1204"},
        {12345, "hi_IN", "12,345"},       {1234567, "hi_IN", "12,34,567"},
    };
    for (const auto& c : cases) EXPECT_EQ(groupedInteger(c.value, c.locale), c.want) << c.value << " " << c.locale;
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceAtBothEnds) {
    struct Case {
        std::string_view text, want;
    } cases[] = {
        {"", ""},
        {" \t\n", ""},
        {"\xe3\x80\x80title\xc2\xa0", "title"},       // ideographic and no-break spaces
        {"\xc2\x85 a b\xe2\x80\xa8", "a b"},          // NEL and the line separator
        {"\xe2\x80\x8b" "a", "\xe2\x80\x8b" "a"},     // a zero-width space is no white space
    };
    for (auto& c : cases) EXPECT_EQ(trimWhiteSpace(c.text), c.want) << c.text;
    // Spaces and tabs only: line breaks stay.
    Case spaces[] = {
        {"  Ne \t", "Ne"},
        {"\xe3\x80\x80title\xc2\xa0", "title"},
        {"\nNe\n", "\nNe\n"},
        {" \xe2\x80\xa8" "a ", "\xe2\x80\xa8" "a"},  // the line separator is no space separator
    };
    for (auto& c : spaces) EXPECT_EQ(trimSpaces(c.text), c.want) << c.text;
    EXPECT_TRUE(isWhiteSpace(U'\u2003'));
    EXPECT_FALSE(isWhiteSpace(U'x'));
}

TEST(Folding, SearchFoldDropsCaseMarksAndWidth) {
    struct Case {
        std::string_view text, want;
    } cases[] = {
        {"AM\xc3\x89LIE", "amelie"},                                  // precomposed capital with acute
        {"Ame\xcc\x81lie", "amelie"},                                 // decomposed accent
        {"\xef\xbc\xa1\xef\xbd\x8d\xef\xbd\x85", "ame"},        // full-width "Ame"
        {"\xef\xbd\xb1", "\xe3\x82\xa2"},                          // half-width katakana A
        {"Stra\xc3\x9f" "e", "strasse"},                              // full case folding
        {"\xea\xb0\x81", "\xea\xb0\x81"},                          // a Hangul syllable stays whole
        {"a\x01" "b", "a\x01" "b"},
        {"\xff", "\xef\xbf\xbd"},
    };
    for (auto& c : cases) EXPECT_EQ(foldForSearch(c.text), c.want) << c.text;
}

// The two ways of removing case differ only where lower case and case folding
// differ; marks go and everything else stays in both.
TEST(Folding, DiacriticFoldLowersOrFoldsCase) {
    struct Case {
        std::string_view text, lowered, folded;
    } cases[] = {
        {"Les \xc3\x89toiles\x01\xc3\x89t\xc3\xa9", "les etoiles\x01" "ete", "les etoiles\x01" "ete"},
        {"Stra\xc3\x9f" "e", "stra\xc3\x9f" "e", "strasse"},
        {"\xce\x9f\xce\x94\xce\x9f\xce\xa3", "\xce\xbf\xce\xb4\xce\xbf\xcf\x82", "\xce\xbf\xce\xb4\xce\xbf\xcf\x83"},
        {"\xc4\xb0stanbul", "istanbul", "istanbul"},
        {" Live  ", " live  ", " live  "},
        {"\xef\xbc\xa1", "\xef\xbd\x81", "\xef\xbd\x81"},  // full-width stays full-width
    };
    for (auto& c : cases) {
        EXPECT_EQ(foldDiacriticsAndCase(c.text), c.lowered) << c.text;
        EXPECT_EQ(foldDiacriticsAndCase(c.text, LetterCase::fold), c.folded) << c.text;
    }
}
