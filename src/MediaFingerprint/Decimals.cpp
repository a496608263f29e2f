/*
 * Writes a double in fixed notation through a 400-character stack buffer; text that does not fit
 * gives "nan".
 */
#include "MediaFingerprint/Decimals.hpp"

#include <charconv>

namespace orlen {

std::string fixedDecimals(double value, int decimals) {
    char text[400];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) return "nan";
    return std::string(text, end);
}

}  // namespace orlen
