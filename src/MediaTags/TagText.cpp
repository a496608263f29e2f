/*
 * Turns stored tag bytes into UTF-8 text and that text into numbers. cleaned comes first for year,
 * which cuts the result to four characters and leaves the strict parsing to decimal. Failures come
 * back as nullopt.
 */
#include "MediaTags/TagText.hpp"

#include <algorithm>

#include "I18n/Graphemes.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"

namespace orlen {

std::string TagText::latin1(ByteView bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            // A byte from 0x80 up becomes two: the top two bits go into the lead byte, the low six
            // into the continuation byte. E9 gives C3 A9.
            out.push_back(static_cast<char>(0xC0 | b >> 6));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

std::optional<std::string> TagText::utf8(ByteView bytes) {
    std::string text = textOf(bytes);
    if (!unicode::isValidUTF8(text)) return std::nullopt;
    return text;
}

std::optional<std::string> TagText::cleaned(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string kept = *text;
    // NULs go before the trim, so that white space in front of a trailing NUL ends up at the edge
    // and is trimmed too.
    kept.erase(std::remove(kept.begin(), kept.end(), '\0'), kept.end());
    const std::string_view trimmed = unicode::trimWhiteSpace(kept);
    if (trimmed.empty()) return std::nullopt;
    // `trimmed` views the local `kept`, so the result has to be a copy.
    return std::string(trimmed);
}

std::optional<std::int64_t> TagText::year(const std::optional<std::string>& text) {
    const auto clean = cleaned(text);
    if (!clean) return std::nullopt;
    std::string_view first = *clean;
    // Four ASCII bytes followed by an ASCII byte (or nothing) are four
    // characters; anything else is cut by the user-perceived characters.
    const bool plain = first.size() <= 4
                           ? unicode::isASCII(first)
                           : unicode::isASCII(first.substr(0, 5));
    first = plain ? first.substr(0, 4) : unicode::graphemePrefix(first, 4);
    // Less than four characters will do, and a sign counts as one: "99" gives 99 and "-2004" is
    // cut to "-200", giving -200. "c. 1990" is cut to "c. 1" and refused.
    return decimal(first);
}

std::optional<std::int64_t> TagText::decimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const bool negative = text.front() == '-';
    if (text.front() == '+' || negative) text.remove_prefix(1);
    // The second empty test refuses a sign standing alone, which all_of would accept because it is
    // true for no characters.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Read as a negative number so that the most negative value fits.
    std::int64_t value = 0;
    // "12" runs through 0, -1 and -12 before the sign is turned below.
    for (char c : text) {
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, c - '0', &value))
            return std::nullopt;
    }
    // 9223372036854775808 without a minus gets this far as the most negative value, whose negation
    // overflows, so it gives none; with the minus it is returned as it stands.
    if (!negative && __builtin_sub_overflow(std::int64_t{0}, value, &value)) return std::nullopt;
    return value;
}

}  // namespace orlen
