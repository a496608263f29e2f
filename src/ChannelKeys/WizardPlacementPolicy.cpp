#include "ChannelKeys/WizardPlacementPolicy.hpp"

namespace orlen {

WizardPlacementPolicy::Placement WizardPlacementPolicy::place(const std::vector<Screen>& screens,
                                                              const std::optional<std::string>& televisionName,
                                                              bool televisionActive) {
    if (screens.empty()) return None{noScreensReason};
    std::optional<std::string> avoid;
    if (televisionActive && televisionName)
        for (auto& s : screens)
            if (s.name == *televisionName) avoid = s.name;
    std::vector<const Screen*> candidates;
    for (auto& s : screens)
        if (!avoid || s.name != *avoid) candidates.push_back(&s);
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

std::vector<std::string> WizardPlacementPolicy::selftest() {
    struct Case {
        const char* label;
        std::vector<Screen> screens;
        std::optional<std::string> tv;
        bool on;
        Placement wanted;
    };
    const std::string builtin = "Built-in Display", tv = "BRAVIA K-65XR8B", studio = "Studio Display";
    const std::vector<Case> cases = {
        {"television on, builtin present", {{builtin, true}, {tv, false}}, tv, true, OnScreen{builtin, true, true}},
        {"television is the only screen", {{tv, false}}, tv, true, OnScreen{tv, true, true}},
        {"television off", {{builtin, true}, {studio, false}}, std::nullopt, false, OnScreen{builtin, false, false}},
        {"television name matches no screen", {{builtin, true}, {studio, false}}, tv, true,
         OnScreen{builtin, true, true}},
        {"no builtin, two externals", {{tv, false}, {studio, false}}, tv, true, OnScreen{studio, true, true}},
        {"no screens", {}, std::nullopt, false, None{noScreensReason}},
        {"television off but name still remembered", {{tv, false}, {studio, false}}, tv, false,
         OnScreen{tv, false, false}},
    };
    std::vector<std::string> failures;
    for (auto& c : cases) {
        auto got = place(c.screens, c.tv, c.on);
        if (got != c.wanted)
            failures.push_back(std::string("WizardPlacementPolicy: ") + c.label + ": got " + text(got) + ", wanted " +
                               text(c.wanted));
    }
    return failures;
}

}  // namespace orlen
