#pragma once
// The geometry and colour tables of the product's mark: a screen outline, a
// woven grid of threads with a play triangle woven into it, a stand, and the
// name ORLEN set below for the lockup. Every number is in one artboard space
// (x to the right, y downward), so the same tables serve every size.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "QXMenuKit/QXPath.hpp"

namespace orlen {

struct OrlenMarkStroke {
    qx::QXPath path;
    double width = 0;
    bool halo = false;  // a clearing band painted in the ground colour, not a thread
    std::string role;
};

struct OrlenMarkWordStroke {
    qx::QXPath path;
    double width = 0;
    std::string role;
};

// Role → 0xRRGGBB.
using OrlenMarkPalette = std::map<std::string, std::uint32_t, std::less<>>;

struct OrlenMarkPaths {
    // The 61 strokes of the icon in painting order.
    static const std::vector<OrlenMarkStroke>& strokes();
    // The five letters of the name, left to right (roles "word0" to "word4").
    static const std::vector<OrlenMarkWordStroke>& wordStrokes();
    // Palette name → its role colours. Roles a palette does not list keep the
    // painter's base colour.
    static const std::map<std::string, OrlenMarkPalette, std::less<>>& palettes();
    // The named palette, or none when the table has no such name.
    static const OrlenMarkPalette* palette(std::string_view name);

    static constexpr qx::QXRect bounds{234, 193, 555, 462};
    static constexpr qx::QXRect lockupBounds{234, 193, 573.5, 598};
    static constexpr qx::QXRect wordBounds{235.5, 709, 572, 82};
    static constexpr qx::QXRect wordClip{200, 709, 640, 82};

    static constexpr std::string_view shipped = "V5-ember";
};

}  // namespace orlen
