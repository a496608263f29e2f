#pragma once
// Which screen a wizard-type window opens on: never the television's screen
// while television mode holds it (unless no other screen is left), the
// computer's own display first, else the first screen. While television mode
// is on the window is also raised above the television window and shown on
// every workspace. Pure: the caller reads the screens and the mode.
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orlen {

struct WizardPlacementPolicy {
    struct Screen {
        std::string name;
        bool builtin = false;
        bool operator==(const Screen&) const = default;
    };
    struct OnScreen {
        std::string name;
        bool aboveTelevision = false;
        bool sharedAcrossSpaces = false;
        bool operator==(const OnScreen&) const = default;
    };
    struct None {
        std::string reason;
        bool operator==(const None&) const = default;
    };
    using Placement = std::variant<OnScreen, None>;

    static constexpr const char* noScreensReason = "the desktop reports no screens";

    static Placement place(const std::vector<Screen>& screens, const std::optional<std::string>& televisionName,
                           bool televisionActive);
    // `screen(name: "…", aboveTelevision: true, sharedAcrossSpaces: true)` or
    // `none(reason: "…")`.
    static std::string text(const Placement& placement);
};

}  // namespace orlen
