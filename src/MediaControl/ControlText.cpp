/*
 * Delegates to the grapheme counter and returns its count as a signed integer.
 */
#include "MediaControl/ControlText.hpp"

#include "I18n/Graphemes.hpp"

namespace orlen {

std::int64_t ControlText::characterCount(std::string_view utf8) {
    return static_cast<std::int64_t>(unicode::graphemeCount(utf8));
}

}  // namespace orlen
