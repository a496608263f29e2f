/*
 * Filters UTF-8 one code point at a time, asking ICU's property table about each and copying the
 * source bytes of those that stay.
 */
#include "I18n/DefaultIgnorable.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace orlen::unicode {

bool isDefaultIgnorable(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT); }

std::string withoutDefaultIgnorables(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const int32_t length = static_cast<int32_t>(utf8.size());
    int32_t i = 0;
    while (i < length) {
        int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        // U8_NEXT yields a negative value for ill-formed bytes; they skip the property test and
        // are copied below unchanged.
        if (c >= 0 && isDefaultIgnorable(char32_t(c))) continue;
        out.append(utf8.data() + start, std::size_t(i - start));
    }
    return out;
}

}  // namespace orlen::unicode
