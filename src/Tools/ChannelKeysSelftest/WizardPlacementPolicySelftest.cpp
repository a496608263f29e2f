/*
 * Runs place() over a table of screen layouts and reports each placement that differs from the
 * wanted one, with both written out by text().
 */
#include "ChannelKeysSelftest/WizardPlacementPolicySelftest.hpp"

namespace orlen {

std::vector<std::string> WizardPlacementPolicySelftest::selftest() {
    struct Case {
        const char* label;
        std::vector<Screen> screens;
        std::optional<std::string> tv;
        bool on;
        Placement wanted;
    };
    const std::string builtin = "Built-in Display", tv = "BRAVIA K-65XR8B", studio = "Studio Display";
    // While the television mode is on, the wizard keeps off the television if another screen
    // exists: with the television and "Studio Display" it goes to the latter, though listed
    // second. With the mode off, a remembered name does not count, and the same two screens give
    // the television, which is listed first. Both flags of OnScreen follow the mode in each case.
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
