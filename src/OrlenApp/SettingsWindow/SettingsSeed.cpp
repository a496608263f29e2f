/*
 * Turns the text of one seed into typed pairs and writes them into a preferences store. read()
 * cuts the text into pieces, keyAndValue() splits each piece, and valueOf() picks the type; pieces
 * that give no pair are kept aside, so one bad piece does not stop the rest.
 */
#include "SettingsWindow/SettingsSeed.hpp"

#include <charconv>
#include <cstdint>

#include "Core/Ascii.hpp"

namespace orlen {

namespace {

// At most two parts: `piece` split at its "=" signs, empty parts skipped and
// not counted, the rest after the first part's end kept whole.
std::vector<std::string> keyAndValue(const std::string& piece) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (std::string::size_type at = 0; at < piece.size(); ++at) {
        if (piece[at] != '=') continue;
        // With "k==v" the first sign ends "k" and the rest is "=v"; with "=k=v" the leading sign
        // is skipped, giving "k" and "v". "k=" gives one part, so read() lists it as unreadable.
        if (at > start) {
            parts.push_back(piece.substr(start, at - start));
            start = at + 1;
            if (start < piece.size()) parts.push_back(piece.substr(start));
            return parts;
        }
        start = at + 1;
    }
    if (start < piece.size()) parts.push_back(piece.substr(start));
    return parts;
}

}  // namespace

Defaults::Value SettingsSeed::valueOf(const std::string& text) {
    if (text == "true") return true;
    if (text == "false") return false;
    // Digits with an optional sign, within 64 bits.
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos) {
        std::int64_t number = 0;
        // std::from_chars takes a minus sign but no plus, so a leading plus is stepped over. A
        // number too large, such as 9223372036854775808, fails here and stays text.
        const char* first = text.data() + (text.front() == '+' ? 1 : 0);
        const auto [end, error] = std::from_chars(first, text.data() + text.size(), number);
        if (error == std::errc() && end == text.data() + text.size()) return number;
    }
    return text;
}

SettingsSeed SettingsSeed::read(const std::string& seed) {
    SettingsSeed result;
    std::string::size_type start = 0;
    while (start <= seed.size()) {
        auto end = seed.find(',', start);
        if (end == std::string::npos) end = seed.size();
        const std::string piece = seed.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        const auto parts = keyAndValue(piece);
        const auto key = parts.size() == 2 ? Ascii::trim(parts[0]) : std::string_view();
        if (key.empty()) {
            result.unreadable.push_back(piece);
            continue;
        }
        result.pairs.emplace_back(std::string(key), valueOf(std::string(Ascii::trim(parts[1]))));
    }
    return result;
}

void SettingsSeed::apply(Defaults& suite) const {
    // Pairs are written in order, so the last one written for a repeated key comes from its last
    // piece.
    for (const auto& [key, value] : pairs) suite.set(key, value);
}

}  // namespace orlen
