// The menu kit's colour rules (contrast, the legible accent and ink, a
// theme's tokens), apart from the kit's windows and pictures: the contrast
// self-test runs in a tool run that loads no toolkit, and this object, with
// the palettes, is all it takes from here.
#include <algorithm>
#include <cmath>

#include "MenuKit/MenuKitBridge.hpp"

namespace orlen {

namespace {

double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(const MenuKitBridge::Rgba& c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

}  // namespace

double MenuKitBridge::contrast(const Rgba& fg, const Rgba& bg) {
    const Rgba over{fg.r * fg.a + bg.r * (1 - fg.a), fg.g * fg.a + bg.g * (1 - fg.a), fg.b * fg.a + bg.b * (1 - fg.a), 1};
    const double a = luminance(over), b = luminance(bg);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

MenuKitBridge::Rgba MenuKitBridge::legibleAccent(const Rgba& color) {
    Rgba c = color;
    for (int step = 0; step < accentSteps; ++step) {
        const Rgba ground{c.r, c.g, c.b, 1};
        // (A NaN component fails every comparison and so walks all 60 steps.)
        if (std::max(contrast(darkInk, ground), contrast(white, ground)) >= legibleRatio) return c;
        c = {c.r * 0.97, c.g * 0.97, c.b * 0.97, 1};
    }
    return c;
}

MenuKitBridge::Rgba MenuKitBridge::betterInk(const Rgba& on) {
    const Rgba ground{on.r, on.g, on.b, 1};
    return contrast(darkInk, ground) >= contrast(white, ground) ? darkInk : white;
}

MenuKitBridge::Tokens MenuKitBridge::tokens(const Palette& p, bool dark) {
    const Rgba surface = from(p.surface);
    const Rgba accent = legibleAccent(from(p.accent));
    Tokens t;
    t.panel = surface;
    t.ink = from(p.textPrimary);
    t.muted = contrast(from(p.textSecondary), surface) >= legibleRatio ? from(p.textSecondary) : from(p.textPrimary);
    t.line = from(p.textSecondary, 0.32);
    t.hover = from(p.textPrimary, dark ? 0.08 : 0.06);
    t.accent = accent;
    t.accentInk = from(p.textPrimary);
    t.accentSoft = {accent.r, accent.g, accent.b, dark ? 0.22 : 0.14};
    t.onAccent = betterInk(accent);
    t.danger = dark ? Rgba{0.788, 0.227, 0.196, 1} : Rgba{0.702, 0.149, 0.118, 1};
    t.onDanger = white;
    t.dangerInk = contrast(from(p.failureText), surface) >= legibleRatio ? from(p.failureText) : from(p.textPrimary);
    t.bg = from(p.background);
    return t;
}

}  // namespace orlen
