#pragma once
// A palette colour: red, green and blue from 0 to 1, opaque, with the relative
// luminance and contrast ratio every screen uses to judge legibility.
#include <cstdint>
#include <string>

#include <gdkmm/rgba.h>

namespace orlen {

struct RGB {
    double r = 0;
    double g = 0;
    double b = 0;

    constexpr RGB() = default;
    // From 0xRRGGBB; the top eight bits are ignored.
    constexpr explicit RGB(std::uint32_t value)
        : r(static_cast<double>((value >> 16) & 0xFF) / 255.0),
          g(static_cast<double>((value >> 8) & 0xFF) / 255.0),
          b(static_cast<double>(value & 0xFF) / 255.0) {}

    // Each component clamped on its own: at or below 0 gives 0, above 1 gives 1.
    static RGB components(double red, double green, double blue);

    // Relative luminance (sRGB channels linearised with the 0.03928 threshold).
    double luminance() const;
    // Contrast ratio from 1 to 21; the same whichever colour asks.
    double contrast(const RGB& against) const;

    // The colour as shown: sRGB, these three components, opacity 1.
    Gdk::RGBA displayColor() const;

    // "#RRGGBB" with each channel rounded to 8 bits and clamped, for style sheets.
    std::string cssHex() const;

    // The colour with an opacity: for drawing, and as "rgba(R,G,B,A)" for style
    // sheets (channels rounded to 8 bits, the opacity to two places).
    GdkRGBA gdk(double alpha = 1) const;
    std::string cssRGBA(double alpha) const;

    // Linear value of one channel.
    static double linearise(double channel);

    bool operator==(const RGB&) const = default;
};

}  // namespace orlen
