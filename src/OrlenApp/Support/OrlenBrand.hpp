#pragma once
// The application's brand accent: ember gold, the accent of the update
// screens. Plain sRGB components (0 to 1) so non-graphical parts can hand it
// on; the views turn it into their toolkit's colour.
namespace orlen {

struct OrlenBrand {
    struct Color {
        double red;
        double green;
        double blue;
        double alpha;
        bool operator==(const Color&) const = default;
    };
    // sRGB 200, 168, 114 of 255, opaque.
    static const Color& emberGold() {
        static const Color color{200 / 255.0, 168 / 255.0, 114 / 255.0, 1.0};
        return color;
    }
};

}  // namespace orlen
