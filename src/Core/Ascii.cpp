/*
 * Changes, compares and trims text byte by byte through the two letter helpers, without consulting
 * the locale. The comparisons allocate nothing, and trim() returns a view into its argument, so
 * that text must outlive the result.
 */
#include "Core/Ascii.hpp"

#include <charconv>

namespace orlen {

namespace {
char lowerOf(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upperOf(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

std::string Ascii::lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lowerOf(c);
    return out;
}

std::string Ascii::upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upperOf(c);
    return out;
}

bool Ascii::equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerOf(a[i]) != lowerOf(b[i])) return false;
    return true;
}

bool Ascii::startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    // The size test comes first, so a text shorter than the prefix is never compared.
    return text.size() >= prefix.size() && equalIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string_view Ascii::trim(std::string_view text, std::string_view blanks) {
    std::size_t start = text.find_first_not_of(blanks);
    // All blanks, or empty: the result is an empty view at the text's end.
    if (start == std::string_view::npos) return text.substr(text.size());
    std::size_t end = text.find_last_not_of(blanks);
    return text.substr(start, end - start + 1);
}

std::optional<double> Ascii::decimal(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "8x" leaves `at` before the end
    // and is refused.
    if (text.empty() || error != std::errc() || at != end) return std::nullopt;
    return value;
}

}  // namespace orlen
