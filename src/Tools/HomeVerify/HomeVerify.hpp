#pragma once
// The home screen's verification switches, read once from the environment the
// entry handed down: the only place of this folder that knows their names.
// Each is armed by its variable being present, whatever its text (an empty
// text included); they reach the home grid and the jump palette through their
// construction values (HomeRun, the palette's setup) and public operations.
#include <optional>
#include <string>

#include "Home/HomeRun.hpp"
#include "Platform/Environment.hpp"

namespace orlen {

class ChannelsHome;
class JumpPalette;

struct HomeVerify {
    static constexpr const char* homeStyleVariable = "ORLEN_VERIFY_HOME_STYLE";
    static constexpr const char* scrollToVariable = "ORLEN_VERIFY_SCROLLTO";
    static constexpr const char* jumpProbeVariable = "ORLEN_PROBE_JUMP";
    static constexpr const char* appearanceVariable = "ORLEN_VERIFY_APPEARANCE";

    // The home grid's selection style, beating the stored one (never saved).
    std::optional<std::string> homeStyle;
    // A channel id: each time the home comes on screen it scrolls to its tile.
    std::optional<std::string> scrollTo;
    // The jump palette opens as a probe with this query.
    std::optional<std::string> jumpQuery;
    // The look, beating "orlen.appearance" when it names one exactly.
    std::optional<std::string> appearance;

    static HomeVerify read(const EnvMap& environment);

    // What every home grid is made with.
    HomeRun run() const { return {homeStyle, scrollTo}; }

    // Drives a home just made: its scroll on every showing.
    void apply(ChannelsHome& home) const;
    // Drives the jump palette just made: its probe.
    void apply(JumpPalette& palette) const;
};

}  // namespace orlen
