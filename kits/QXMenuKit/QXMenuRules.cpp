/*
 * Brings queries, option texts and type-ahead buffers into NFC, so that the byte-wise find and
 * starts_with in the header can compare them.
 */
#include "QXMenuKit/QXMenuRules.hpp"

#include "I18n/CaseMapping.hpp"
#include "I18n/Graphemes.hpp"
#include "I18n/Normalization.hpp"
#include "I18n/WhiteSpace.hpp"

namespace qx {

std::string QXMenuText::normalizedQuery(std::string_view query) {
    // NFC comes last because lower-casing can leave letter and accent apart: a J with a combining
    // caron has a composed form in lower case alone.
    return orlen::unicode::nfc(orlen::unicode::lower(orlen::unicode::trimSpaces(query)));
}

std::string QXMenuText::folded(std::string_view text) {
    return orlen::unicode::nfc(orlen::unicode::lower(text));
}

// Does not lower-case, so the buffer must arrive lower-cased to match folded labels.
std::string QXMenuText::needle(std::string_view buffer, bool& single) {
    const std::string text = orlen::unicode::nfc(buffer);
    // The user-perceived characters, each in NFC so that equivalent spellings
    // compare equal.
    std::vector<std::string_view> characters;
    for (std::string_view rest = text; !rest.empty();) {
        std::string_view one = orlen::unicode::graphemePrefix(rest, 1);
        if (one.empty()) break;
        characters.push_back(one);
        rest.remove_prefix(one.size());
    }
    // "aa" gives "a" with `single` set; "ab" stays whole.
    bool same = characters.size() >= 2;
    for (const auto& c : characters)
        if (c != characters.front()) same = false;
    if (same) {
        single = true;
        return std::string(characters.front());
    }
    single = characters.size() == 1;
    return text;
}

}  // namespace qx
