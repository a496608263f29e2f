#pragma once
// Which attached display is the television, when television mode must leave
// because its display went away, and whether it can start at all. Pure: the
// displays come in as values.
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
        bool operator==(const Display&) const = default;
    };

    // The first display that is not built in with the remembered name, else
    // the first that is not built in; never a built-in one.
    static std::optional<Display> choose(const std::vector<Display>& displays,
                                         const std::optional<std::string>& remembered);
    // True unless a display that is not built in carries exactly `currentName`.
    static bool shouldLeave(const std::string& currentName, const std::vector<Display>& available);
    // True when some display is not built in.
    static bool canStart(const std::vector<Display>& displays);
};

// When to ask a channel page to fill the television with its video.
struct TelevisionFullscreen {
    // The share of the screen a playing video may already cover.
    static constexpr double alreadyBigEnough = 0.85;

    static bool shouldFill(bool televisionOn, bool playing, double viewportShare, bool alreadyAsked);
    static std::vector<std::string> selftest() { return {}; }
};

}  // namespace orlen
