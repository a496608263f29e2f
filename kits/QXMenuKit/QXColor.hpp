#pragma once
// A colour of the kit's tokens: sRGB components from 0 to 1 and an opacity.
#include <cstdint>

namespace Gdk {
class RGBA;
}

namespace qx {

struct QXColor {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    // From 0xRRGGBB (the top byte is ignored) at `opacity`.
    static constexpr QXColor hex(std::uint32_t value, double opacity = 1.0) {
        return {static_cast<double>((value >> 16) & 0xFF) / 255.0, static_cast<double>((value >> 8) & 0xFF) / 255.0,
                static_cast<double>(value & 0xFF) / 255.0, opacity};
    }
    static constexpr QXColor clear() { return {0, 0, 0, 0}; }

    // This colour with its opacity multiplied by `factor`.
    constexpr QXColor opacity(double factor) const { return {r, g, b, a * factor}; }

    Gdk::RGBA rgba() const;

    bool operator==(const QXColor&) const = default;
};

}  // namespace qx
