/*
 * Walks the text one grapheme cluster at a time and judges a cluster by its first code point
 * alone, so "e" with a combining accent counts once.
 */
#include "I18n/Letters.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "I18n/Graphemes.hpp"

namespace orlen::unicode {

std::size_t letterCount(std::string_view utf8) {
    std::size_t letters = 0;
    std::string_view rest = utf8;
    while (!rest.empty()) {
        std::size_t length = graphemePrefix(rest, 1).size();
        if (length == 0) length = 1;
        int32_t i = 0;
        UChar32 c;
        // An ill-formed sequence makes c negative.
        U8_NEXT(reinterpret_cast<const uint8_t*>(rest.data()), i, static_cast<int32_t>(rest.size()), c);
        if (c >= 0 && u_isalpha(c)) ++letters;
        rest.remove_prefix(std::min(length, rest.size()));
    }
    return letters;
}

}  // namespace orlen::unicode
