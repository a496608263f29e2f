#pragma once
// Which attached display is the television, when television mode must leave
// because its display went away, and whether it can start at all. Pure: the
// displays come in as values.
//
// The computer's own screen is its built-in panel; a desktop without one
// (a monitor and a television, both on cables) has none, and its own screen
// is the one showing the main window. That screen is never the big screen,
// and a screen that says it is a television is preferred over a monitor.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orlen {

struct TelevisionScreenChoice {
    struct Display {
        std::uint32_t id = 0;
        bool builtin = false;
        std::string name;
        // The computer's own screen though not built in (see computerScreen).
        bool computer = false;
        // It says it is a television (see saysTelevision).
        bool television = false;
        bool operator==(const Display&) const = default;
    };

    // The first display that is neither built in nor the computer's with the
    // remembered name, else the first such television, else the first such
    // display; never a built-in one nor the computer's own.
    static std::optional<Display> choose(const std::vector<Display>& displays,
                                         const std::optional<std::string>& remembered);
    // The position of the computer's own screen: the first built-in panel,
    // else `showingWindow` (the screen the main window is on), else none.
    static std::optional<std::size_t> computerScreen(const std::vector<Display>& displays,
                                                     std::optional<std::size_t> showingWindow);
    // A screen says it is a television with a CEA-861 extension block in its
    // EDID, a television's name ("TV" as a word, "Television") or an HDMI
    // connector.
    static bool saysTelevision(const std::vector<std::uint8_t>& edid, const std::string& name,
                               const std::string& connector);
    // True unless a display that is not built in carries exactly `currentName`.
    static bool shouldLeave(const std::string& currentName, const std::vector<Display>& available);
    // True when some display is neither built in nor the computer's own.
    static bool canStart(const std::vector<Display>& displays);
};

// When to ask a channel page to fill the television with its video.
struct TelevisionFullscreen {
    // The share of the screen a playing video may already cover.
    static constexpr double alreadyBigEnough = 0.85;

    static bool shouldFill(bool televisionOn, bool playing, double viewportShare, bool alreadyAsked);
};

}  // namespace orlen
