/*
 * Converts between 16 bytes and dashed text, and makes random identifiers by overwriting the
 * version and variant bits of random bytes.
 */
#include "Core/Uuid.hpp"

#include <algorithm>

#include "Core/Bytes.hpp"
#include "Core/Hex.hpp"

namespace orlen {
namespace {

bool isDashPosition(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid out;
    size_t byte = 0;
    for (size_t i = 0; i < text.size();) {
        if (isDashPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int hi = Hex::digit(text[i]);
        // Every group has an even number of digits, so a pair never straddles a dash and i + 1
        // stays within the 36 characters.
        int lo = Hex::digit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.bytes[byte++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return out;
}

Uuid Uuid::random() {
    Uuid out;
    Bytes random = randomBytes(out.bytes.size());
    std::copy(random.begin(), random.end(), out.bytes.begin());
    // The high half of byte 6 becomes 4, the version: 0xAB turns into 0x4B.
    out.bytes[6] = static_cast<std::uint8_t>((out.bytes[6] & 0x0f) | 0x40);
    // The top two bits become 10, the RFC variant: 0xFF turns into 0xBF.
    out.bytes[8] = static_cast<std::uint8_t>((out.bytes[8] & 0x3f) | 0x80);
    return out;
}

std::string Uuid::text() const {
    std::string out = Hex::encode(bytes, Hex::Case::upper);
    // Positions are those in the finished text, so the dashes must go in from left to right.
    for (std::size_t at : {8, 13, 18, 23}) out.insert(at, 1, '-');
    return out;
}

}  // namespace orlen
