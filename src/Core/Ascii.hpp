#pragma once
// Text helpers that look at ASCII only: letter case of protocol words, hosts
// and schemes, and trimming of ASCII blanks. Bytes outside ASCII pass through
// unchanged; Unicode-aware rules are in I18n.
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
};

}  // namespace orlen
