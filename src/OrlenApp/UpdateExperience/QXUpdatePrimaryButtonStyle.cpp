/*
 * Turns a fill colour into a button look that white text can be read on. darken repeatedly
 * measures white's contrast and blends in black; legible keeps just the resulting colour. Both the
 * class name and the sheet come from that colour, so they must go through legible alike or the
 * button's class would not match its rule. apply ties them together on a button.
 */
#include "UpdateExperience/QXUpdatePrimaryButtonStyle.hpp"
#include "Core/CompilerAlarms.hpp"

#include <cmath>
#include <cstdio>

#include <gtkmm/button.h>

#include "QXMenuKit/QXDisplayStyle.hpp"

namespace qx {

namespace {
// Undoes sRGB's gamma, since luminance adds up light and not stored values: 0.5 becomes about
// 0.214.
double linear(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

bool unit(double v) { return std::isfinite(v) && v >= 0 && v <= 1; }

std::string cssColor(const QXColor& c) {
    char text[96];
    std::snprintf(text, sizeof text, "rgba(%d, %d, %d, %.3f)", int(std::lround(c.r * 255)), int(std::lround(c.g * 255)),
                  int(std::lround(c.b * 255)), c.a);
    return text;
}
}  // namespace

bool QXUpdatePrimaryButtonStyle::isSRGB(const QXColor& c) { return unit(c.r) && unit(c.g) && unit(c.b) && unit(c.a); }

double QXUpdatePrimaryButtonStyle::luminance(const QXColor& c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// White has luminance 1, hence 1.05 on top. White on white gives 1, white on black 1.05 / 0.05 =
// 21.
double QXUpdatePrimaryButtonStyle::whiteContrast(const QXColor& c) { return 1.05 / (luminance(c) + 0.05); }

// White, the brightest start, shrinks by 0.96 a step: after 19 steps it is about 0.460 with
// contrast 4.58, after 20 about 0.442 with 4.90, where it stops. Darker colours need no more steps
// than that, so maxSteps is only a bound on the loop.
QXUpdatePrimaryButtonStyle::Darkening QXUpdatePrimaryButtonStyle::darken(const QXColor& color) {
    Darkening out{color, 0, 0};
    if (!isSRGB(color)) return out;
    QXColor c = color;
    for (;;) {
        out.color = c;
        out.contrast = whiteContrast(c);
        if (out.contrast >= targetContrast || out.steps >= maxSteps) return out;
        // A blend of `step` towards opaque black.
        QXColor next{c.r * (1 - step), c.g * (1 - step), c.b * (1 - step), c.a * (1 - step) + step};
        // Leaves out with the last colour that passed; steps counts only blends that were taken.
        if (!isSRGB(next)) return out;
        c = next;
        ++out.steps;
    }
}

QXColor QXUpdatePrimaryButtonStyle::legible(const QXColor& color) { return darken(color).color; }

// Named after the darkened colour, alpha included, so accents that end up equal share a class.
// Opaque black needs no darkening and gives "qx-update-primary-000000ff".
std::string QXUpdatePrimaryButtonStyle::fillClass() const {
    const QXColor c = legible(fill);
    char name[64];
    std::snprintf(name, sizeof name, "%s-%02x%02x%02x%02x", cssClass, int(std::lround(c.r * 255)),
                  int(std::lround(c.g * 255)), int(std::lround(c.b * 255)), int(std::lround(c.a * 255)));
    return name;
}

// The shared rules hang on cssClass and repeat in each fill's sheet with the same values; only the
// last rule differs, and it needs both classes, so buttons of different fills can stand side by
// side.
std::string QXUpdatePrimaryButtonStyle::css() const {
    // g++ 12 misreads the standard library's inlined string copy in this
    // concatenation as writing past its buffer (a known false alarm of its
    // bounds checks; the code is sound).
ORLEN_STRING_COPY_ALARMS_OFF
    const std::string sel = std::string("button.") + cssClass;
ORLEN_STRING_COPY_ALARMS_ON
    const std::string filled = sel + "." + fillClass();
    char padding[64];
    std::snprintf(padding, sizeof padding, "%dpx %dpx", paddingY, paddingX);
    return sel + " { background-image: none; color: white; border: none;"
           " box-shadow: none; border-radius: 9999px; padding: " + padding + "; min-height: 0; min-width: 0;"
           " font-size: 13px; font-weight: 600; opacity: 1; }\n" +
           sel + ":active { opacity: " + std::to_string(pressedOpacity) + "; }\n" + sel + " label { color: white; }\n" +
           filled + " { background-color: " + cssColor(legible(fill)) + "; }\n";
}

void QXUpdatePrimaryButtonStyle::apply(Gtk::Button& button) const {
    // One sheet per fill on the display, made by the first button of that fill.
    const std::string filled = fillClass();
    // The fill is part of the sheet's key, so another colour gets its own sheet. One above
    // application priority lets these rules win over sheets installed at that priority.
    QXDisplayStyle::install(gtk_widget_get_display(GTK_WIDGET(button.gobj())), "qx-update-primary-sheet:" + filled,
                            [this] { return css(); }, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    button.add_css_class(cssClass);
    button.add_css_class(filled);
}

}  // namespace qx
