/*
 * Converts colours between components from 0 to 1, style-sheet text and GDK values, and measures
 * contrast: each channel is linearised, the three are weighted into a luminance, and two
 * luminances give the ratio.
 */
#include "MediaShell/RGB.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <gdkmm/rgba.h>

namespace orlen {

namespace {
double clampUnit(double v) {
    if (!(v > 0)) return 0;  // also maps NaN to 0
    if (v > 1) return 1;
    return v;
}
}  // namespace

RGB RGB::components(double red, double green, double blue) {
    RGB c;
    c.r = clampUnit(red);
    c.g = clampUnit(green);
    c.b = clampUnit(blue);
    return c;
}

double RGB::linearise(double c) {
    if (c <= 0.03928) return c / 12.92;
    return std::pow((c + 0.055) / 1.055, 2.4);
}

double RGB::luminance() const {
    return 0.2126 * linearise(r) + 0.7152 * linearise(g) + 0.0722 * linearise(b);
}

double RGB::contrast(const RGB& against) const {
    double a = luminance();
    double b2 = against.luminance();
    // The 0.05 keeps the divisor above zero: black against white gives 1.05 / 0.05 = 21, and equal
    // colours give 1.
    return (std::max(a, b2) + 0.05) / (std::min(a, b2) + 0.05);
}

std::string RGB::cssHex() const {
    auto byte = [](double c) { return static_cast<unsigned>(std::lround(clampUnit(c) * 255)); };
    // Room for exactly "#", six digits and the terminating null; the clamp above keeps each
    // channel to two digits even when r, g or b was set outside 0 to 1.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", byte(r), byte(g), byte(b));
    return text;
}

GdkRGBA RGB::gdk(double alpha) const {
    return GdkRGBA{static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(alpha)};
}

std::string RGB::cssRGBA(double alpha) const {
    char text[64];
    std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.2f)", static_cast<int>(r * 255 + 0.5),
                  static_cast<int>(g * 255 + 0.5), static_cast<int>(b * 255 + 0.5), alpha);
    return text;
}

Gdk::RGBA RGB::displayColor() const {
    return Gdk::RGBA(r, g, b, 1.0);
}

}  // namespace orlen
