#pragma once
// The closed word lists and bounds that a command's arguments must respect.
// Membership is exact and case-sensitive; every set is built once, on first
// use, and never changes. Decoding refuses any argument outside them, so the
// remote-control host can act on the words without further checks.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orlen {

using ControlWordSet = std::set<std::string, std::less<>>;

// "nav": the D-pad.
struct ControlNav {
    static const ControlWordSet& directions();  // up down left right select back menu home
};

// "pointer", "scroll" and "click".
struct ControlPointer {
    static const ControlWordSet& buttons();  // left right double
    static constexpr std::int64_t maxDelta = 2000;
};

// "siriRemote": steps of the Siri Remote wizard.
struct ControlSiriRemote {
    static const ControlWordSet& actions();  // pair giveBack cancel confirmMoved notMoving appleTVResponds
};

// "device": room devices (Sonos players, Spotify on this machine, Apple TVs).
struct ControlDevice {
    static const ControlWordSet& kinds();    // sonos spotify appleTV
    static const ControlWordSet& actions();  // playPause next previous volume
    static constexpr std::int64_t maxVolumeStep = 20;
    static constexpr std::int64_t maxTargetCharacters = 40;

    // A kind, "-", then 1 to 16 lower-case hexadecimal digits, at most 40
    // characters in all: "sonos-9f2c41d0", "appleTV-00ff".
    static bool isWellFormedTarget(std::string_view target);
};

// "openSurface": the home screen, the Coming Soon calendar, Recently watched.
struct ControlSurface {
    static const ControlWordSet& names();  // home comingSoon recentlyWatched
};

}  // namespace orlen
