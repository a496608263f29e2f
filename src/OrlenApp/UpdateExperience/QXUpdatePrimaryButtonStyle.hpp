#pragma once
// The card's main button: a white 13 px semibold label, 18 px of padding left
// and right and 7 above and below, on a capsule filled with legible(fill)
// (the capsule is the button's hit area), at 0.8 opacity while pressed.
//
// legible keeps the white label readable whatever accent the host passes: in
// sRGB, the colour is darkened towards black in 4 % steps until white text on
// it reaches a contrast of 4.6:1, at most 40 steps. A colour that is not an
// sRGB colour (a component that is not a number from 0 to 1) comes back
// unchanged.
#include <string>

#include <glibmm/refptr.h>

#include "QXMenuKit/QXColor.hpp"

namespace Gtk {
class Button;
class CssProvider;
}  // namespace Gtk

namespace qx {

struct QXUpdatePrimaryButtonStyle {
    static constexpr double targetContrast = 4.6;
    static constexpr int maxSteps = 40;
    static constexpr double step = 0.04;
    static constexpr double labelSize = 13;
    static constexpr int paddingX = 18;
    static constexpr int paddingY = 7;
    static constexpr double pressedOpacity = 0.8;
    static constexpr const char* cssClass = "qx-update-primary";

    QXColor fill;

    // The colour the button is filled with.
    static QXColor legible(const QXColor& color);
    // The same, with how it was reached.
    struct Darkening {
        QXColor color;
        int steps = 0;
        double contrast = 0;  // of white text on `color`; 0 when not measured
    };
    static Darkening darken(const QXColor& color);
    // WCAG relative luminance of an sRGB colour, and white text's contrast on it.
    static double luminance(const QXColor& color);
    static double whiteContrast(const QXColor& color);
    // Whether the colour is one sRGB can express (finite components in 0...1).
    static bool isSRGB(const QXColor& color);

    // The class naming this fill ("qx-update-primary-" + the legible colour's hex).
    std::string fillClass() const;
    // The style sheet of the look and of this fill's class.
    std::string css() const;
    // Gives `button` this look: its classes, and the sheet on its display
    // (installed once per fill).
    void apply(Gtk::Button& button) const;
};

}  // namespace qx
