/*
 * Makes sign-in codes and reduces typed ones to one form. A generated code passes through grouped,
 * which adds the dash for display; normalize drops that dash again, so the code as shown and the
 * code as typed back end up as the same string.
 */
#include "ChannelKeys/SignInPhrase.hpp"

#include <cmath>

#include "Core/Bytes.hpp"
#include "I18n/CaseMapping.hpp"
#include "I18n/CharacterClass.hpp"
#include "I18n/Graphemes.hpp"

namespace orlen {

double SignInPhrase::bitsPerPhrase() { return std::log2(static_cast<double>(alphabet.size())) * codeLength; }

std::uint64_t SignInPhrase::secureIndex() {
    // 256 is a multiple of 32, so the low five bits of a random byte are uniform.
    return randomBytes(1)[0] & 31u;
}

std::string SignInPhrase::generate(const Source& source) {
    std::string code;
    for (std::size_t i = 0; i < codeLength; ++i) code += alphabet[source() % alphabet.size()];
    return grouped(code);
}

std::string SignInPhrase::normalize(std::string_view typed) {
    // Upper-casing comes first, since the comparisons below know capitals alone: "o0-il" becomes
    // "O0-IL" and leaves as "0011".
    std::string upper = unicode::upper(typed);
    std::string out;
    for (std::string_view character : unicode::graphemes(upper)) {
        if (character == "O") {
            out += '0';
        } else if (character == "I" || character == "L") {
            out += '1';
        } else {
            std::size_t pos = 0;
            char32_t first = unicode::nextCodePoint(character, pos);
            if (unicode::isAlphabetic(first) || unicode::hasNumericType(first)) out += character;
        }
    }
    return out;
}

std::string SignInPhrase::grouped(std::string_view text) {
    std::string out;
    std::size_t inGroup = 0;
    for (std::string_view character : unicode::graphemes(text)) {
        // The dash goes in ahead of a sixth character, not after a fifth, so a text of exactly
        // five gets no trailing dash.
        if (inGroup == groupSize) {
            out += '-';
            inGroup = 0;
        }
        out += character;
        ++inGroup;
    }
    return out;
}

}  // namespace orlen
