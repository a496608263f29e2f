/*
 * Turns bytes into "%XX" text and back; the two directions are inverse only while `kept` refuses
 * "%" itself.
 */
#include "Core/PercentEscape.hpp"

#include "Core/Hex.hpp"

namespace orlen {

std::string percentEscaped(std::string_view text, bool (*kept)(unsigned char)) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    // The worst case, every byte escaped, takes three characters each.
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (kept(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High half first: byte 0x2F gives digits[2] and digits[15], so "%2F".
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::optional<std::string> percentUnescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must exist: "%4" stops here (0 + 2 >= 2), "%41" goes on.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = Hex::digit(text[i + 1]), low = Hex::digit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

bool isAlphanumericByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace orlen
