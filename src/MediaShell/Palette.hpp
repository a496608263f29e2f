#pragma once
// The application's one colour set, in a light and a dark instance. Screens
// pick `dark` in the dark colour scheme and `light` otherwise.
#include <array>
#include <string>
#include <vector>

#include "MediaShell/RGB.hpp"

namespace orlen {

struct Palette {
    // One colour pair that must stay legible, and the ratio it needs.
    struct ReadablePair {
        std::string label;
        RGB fg;
        RGB bg;
        double min = 0;
    };

    std::string name;
    RGB background;
    RGB surface;
    RGB textPrimary;
    RGB textSecondary;
    RGB accent;
    RGB accentText;
    RGB onAccent;
    RGB link;
    RGB online;
    RGB offline;
    RGB progressTrack;
    RGB progressFill;
    RGB signedIn;
    RGB successText;
    RGB warningText;
    RGB failureText;

    static const Palette& light();
    static const Palette& dark();
    // Both instances, light first.
    static const std::array<Palette, 2>& all();
    // The instance for a colour scheme: dark only when `dark` is true.
    static const Palette& forScheme(bool dark) { return dark ? Palette::dark() : Palette::light(); }

    // The 19 pairs of this palette that must stay legible, in a fixed order.
    std::vector<ReadablePair> readablePairs() const;

    bool operator==(const Palette&) const = default;
};

}  // namespace orlen
