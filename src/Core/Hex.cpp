/*
 * Converts between bytes and hexadecimal text, high digit first, with digit() as the decoder's
 * only judge of what counts as a digit.
 */
#include "Core/Hex.hpp"

namespace orlen {

std::string Hex::encode(ByteView data, Case letters) {
    const char* digits = letters == Case::lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string out;
    out.resize(data.size() * 2);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // 0x4f becomes "4" from the upper four bits, then "f" from the lower four.
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0x0f];
    }
    return out;
}

std::optional<Bytes> Hex::decode(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = digit(text[i]), lo = digit(text[i + 1]);
        // One bad digit discards the whole result, so callers never get partial bytes. Empty text
        // gives empty bytes.
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return out;
}

int Hex::digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace orlen
