#pragma once
// Text helpers that look at ASCII only: letter case of protocol words, hosts
// and schemes, and trimming of ASCII blanks. Bytes outside ASCII pass through
// unchanged; Unicode-aware rules are in I18n.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orlen {

struct Ascii {
    // Blank sets for trim().
    static constexpr std::string_view spaceAndTab = " \t";
    static constexpr std::string_view whiteSpace = " \t\n\v\f\r";

    // A-Z as a-z; nothing else changes.
    static std::string lower(std::string_view text);
    // a-z as A-Z; nothing else changes.
    static std::string upper(std::string_view text);
    // Whether the two are equal once lower-cased.
    static bool equalIgnoringCase(std::string_view a, std::string_view b);
    // Whether `text` starts with `prefix`, letter case ignored.
    static bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
    // `text` without the characters of `blanks` at either end.
    static std::string_view trim(std::string_view text, std::string_view blanks = spaceAndTab);
    // `text` read whole as a decimal number ("8", "-0.5", "1e3"), whatever the
    // locale; none when it is empty or anything else is left over.
    static std::optional<double> decimal(std::string_view text);
    // The two digits 0-9 at `at` of `text` as a number, 0 to 99; -1 when
    // either is anything else or lies past the end.
    static int twoDigits(std::string_view text, std::size_t at) {
        if (at + 2 > text.size()) return -1;
        const unsigned high = static_cast<unsigned char>(text[at]) - unsigned{'0'};
        const unsigned low = static_cast<unsigned char>(text[at + 1]) - unsigned{'0'};
        return high <= 9 && low <= 9 ? static_cast<int>(high * 10 + low) : -1;
    }
};

}  // namespace orlen
