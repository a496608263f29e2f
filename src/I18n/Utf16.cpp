/*
 * Assembles code units from byte pairs in the stated order, then has ICU convert them to UTF-8 and
 * reject unpaired surrogates.
 */
#include "I18n/Utf16.hpp"

#include <cstdint>

#include <unicode/ustring.h>

namespace orlen::unicode {

std::optional<std::string> utf8FromUTF16(std::string_view bytes, Utf16Order order) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::u16string units(bytes.size() / 2, u'\0');
    // This is the index of the high byte within a pair: the bytes 20 AC in big-endian order and AC
    // 20 in little-endian order both give 0x20AC.
    const int high = order == Utf16Order::bigEndian ? 0 : 1;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto hi = static_cast<unsigned char>(bytes[2 * i + high]);
        const auto lo = static_cast<unsigned char>(bytes[2 * i + 1 - high]);
        units[i] = static_cast<char16_t>(hi << 8 | lo);
    }
    // Every code unit is at most three bytes of UTF-8, so one pass suffices.
    std::string out(units.size() * 3, '\0');
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &written, units.data(),
                static_cast<int32_t>(units.size()), &status);
    if (U_FAILURE(status)) return std::nullopt;
    // The buffer was sized for the worst case: a surrogate pair reserves 6 bytes but fills 4.
    out.resize(static_cast<std::size_t>(written));
    return out;
}

}  // namespace orlen::unicode
