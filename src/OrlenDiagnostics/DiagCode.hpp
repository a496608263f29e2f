#pragma once
// Support codes: the service answers an accepted report with eight symbols of
// a 32-symbol alphabet (no I, O, 0 or 1), shown as two groups of four.
#include <string>
#include <string_view>

#include "OrlenDiagnostics/DiagSabotage.hpp"

namespace orlen {

struct DiagCode {
    static constexpr std::string_view alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    static constexpr std::size_t length = 8;

    // Exactly eight symbols of the alphabet (case-sensitive). With
    // `sabotage.codeCheckOff` every non-empty text passes.
    static bool isValid(std::string_view code, const DiagSabotage& sabotage);
    // Eight characters as "ABCD-2345"; any other text unchanged.
    static std::string display(std::string_view code);
};

}  // namespace orlen
