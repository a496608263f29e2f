/*
 * Formats an integer through ICU's C number API using two fixed stack buffers, first UTF-16 and
 * then UTF-8. The plain decimal string is made first, so a failure at a later step has a result to
 * return.
 */
#include "I18n/NumberText.hpp"

#include <array>
#include <memory>

#include <unicode/unum.h>
#include <unicode/ustring.h>

#include "I18n/ZoneCalendar.hpp"

namespace orlen::unicode {

namespace {

struct NumberFormatCloser {
    void operator()(UNumberFormat* f) const { unum_close(f); }
};

}  // namespace

std::string groupedInteger(std::int64_t value, std::string_view localeId) {
    std::string plain = std::to_string(value);
    UErrorCode status = U_ZERO_ERROR;
    std::string locale = ZoneCalendar::icuLocale(localeId);
    std::unique_ptr<UNumberFormat, NumberFormatCloser> format(
        unum_open(UNUM_DECIMAL, nullptr, 0, locale.c_str(), nullptr, &status));
    if (U_FAILURE(status) || !format) return plain;
    std::array<UChar, 64> units{};
    int32_t length = unum_formatInt64(format.get(), value, units.data(), static_cast<int32_t>(units.size()), nullptr,
                                      &status);
    // An int64 has at most 19 digits and a sign, so 64 units leave ample room for separators; a
    // longer result falls back to the plain digits.
    if (U_FAILURE(status) || length <= 0 || length > static_cast<int32_t>(units.size())) return plain;
    // A UTF-16 unit needs at most 3 bytes of UTF-8, so 64 units take at most 192 of these 256.
    std::array<char, 256> bytes{};
    int32_t written = 0;
    u_strToUTF8(bytes.data(), static_cast<int32_t>(bytes.size()), &written, units.data(), length, &status);
    if (U_FAILURE(status) || written <= 0 || written > static_cast<int32_t>(bytes.size())) return plain;
    return std::string(bytes.data(), static_cast<std::size_t>(written));
}

}  // namespace orlen::unicode
