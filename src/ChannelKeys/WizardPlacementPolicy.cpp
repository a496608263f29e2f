/*
 * Chooses by elimination: the television's screen becomes a name to avoid, the rest stay in the
 * caller's order as candidates, and a builtin one beats the first. The chosen variant can then be
 * rendered as one line of text.
 */
#include "ChannelKeys/WizardPlacementPolicy.hpp"

namespace orlen {

WizardPlacementPolicy::Placement WizardPlacementPolicy::place(const std::vector<Screen>& screens,
                                                              const std::optional<std::string>& televisionName,
                                                              bool televisionActive) {
    if (screens.empty()) return None{noScreensReason};
    std::optional<std::string> avoid;
    // A television name that matches no screen leaves `avoid` empty, so nothing is excluded.
    if (televisionActive && televisionName)
        for (auto& s : screens)
            if (s.name == *televisionName) avoid = s.name;
    std::vector<const Screen*> candidates;
    for (auto& s : screens)
        if (!avoid || s.name != *avoid) candidates.push_back(&s);
    // Reached only when every screen bears the avoided name, which means `avoid` was set and
    // `televisionName` holds a value to dereference.
    if (candidates.empty()) return OnScreen{*televisionName, televisionActive, televisionActive};
    for (auto* c : candidates)
        if (c->builtin) return OnScreen{c->name, televisionActive, televisionActive};
    return OnScreen{candidates.front()->name, televisionActive, televisionActive};
}

std::string WizardPlacementPolicy::text(const Placement& placement) {
    auto b = [](bool v) { return v ? std::string("true") : std::string("false"); };
    if (auto* s = std::get_if<OnScreen>(&placement))
        return "screen(name: \"" + s->name + "\", aboveTelevision: " + b(s->aboveTelevision) +
               ", sharedAcrossSpaces: " + b(s->sharedAcrossSpaces) + ")";
    return "none(reason: \"" + std::get<None>(placement).reason + "\")";
}

}  // namespace orlen
