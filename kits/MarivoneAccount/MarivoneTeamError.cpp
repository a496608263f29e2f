/*
 * Turns a TeamError into a short text naming its case, adding the status, the number of teams or
 * the refusal text where there is one: three organisations to choose from give "chooseTeam(3
 * teams)".
 */
#include "MarivoneAccount/MarivoneTeamError.hpp"

namespace marivone::MarivoneTeam {

std::string TeamError::describe() const {
    switch (kind) {
        case Case::server: return "server(" + std::to_string(status) + ")";
        case Case::chooseTeam: return "chooseTeam(" + std::to_string(orgs.size()) + " teams)";
        case Case::refused: return "refused(" + text + ")";
        case Case::notSignedIn: return "notSignedIn";
        case Case::unauthorized: return "unauthorized";
        case Case::notAnAdmin: return "notAnAdmin";
        case Case::network: return "network";
        case Case::noTeam: return "noTeam";
    }
    return "network";
}

}  // namespace marivone::MarivoneTeam
