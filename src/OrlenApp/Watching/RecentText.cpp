#include "Watching/RecentText.hpp"

#include "I18n/CaseMapping.hpp"
#include "I18n/Graphemes.hpp"
#include "I18n/Utf8.hpp"
#include "I18n/WhiteSpace.hpp"

namespace orlen::RecentText {

// Titles and links come from pages: each rule reads ill-formed UTF-8 with
// U+FFFD in place of the bad bytes.

std::string lower(std::string_view text) { return unicode::lower(text); }

std::string trim(std::string_view text) { return std::string(unicode::trimWhiteSpace(unicode::withReplacements(text))); }

std::size_t characters(std::string_view text) { return unicode::graphemeCount(unicode::withReplacements(text)); }

std::string prefix(std::string_view text, std::size_t limit) {
    return std::string(unicode::graphemePrefix(unicode::withReplacements(text), limit));
}

}  // namespace orlen::RecentText
