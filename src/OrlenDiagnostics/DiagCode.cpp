/*
 * Validates support codes byte by byte but splits them for display by grapheme, so text with
 * multibyte characters is never cut inside one.
 */
#include "OrlenDiagnostics/DiagCode.hpp"

#include "I18n/Graphemes.hpp"

namespace orlen {

bool DiagCode::isValid(std::string_view code, const DiagSabotage& sabotage) {
    if (sabotage.codeCheckOff) return !code.empty();
    if (code.size() != length) return false;
    return code.find_first_not_of(alphabet) == std::string_view::npos;
}

std::string DiagCode::display(std::string_view code) {
    if (unicode::graphemeCount(code) != length) return std::string(code);
    const std::string_view head = unicode::graphemePrefix(code, length / 2);
    // The head may be longer than four bytes, so the rest starts at its byte size.
    return std::string(head) + "-" + std::string(code.substr(head.size()));
}

}  // namespace orlen
