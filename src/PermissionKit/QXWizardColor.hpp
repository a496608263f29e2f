#pragma once
// A colour of the permission wizard's look: sRGB components and an opacity,
// each from 0 to 1. The wizard's views turn it into their toolkit's colour.
namespace qx {

struct QXWizardColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    // The same colour at `value` opacity.
    constexpr QXWizardColor withOpacity(double value) const { return {red, green, blue, value}; }
    bool operator==(const QXWizardColor&) const = default;
};

}  // namespace qx
