#pragma once
// The kit's colour tokens for one colour scheme, and the corner radius of its
// fields and dialog buttons.
#include <optional>

#include "QXMenuKit/QXColor.hpp"

namespace qx {

struct QXMenuTheme {
    QXColor panel;       // fill of popup panels and kit fields
    QXColor ink;         // main text
    QXColor muted;       // details, section headers, shortcut hints, field glyphs
    QXColor line;        // borders and separators
    QXColor hover;       // the highlighted row
    QXColor accent;      // focus ring, tint, accent fills
    QXColor accentInk;   // text and check mark of the selected option
    QXColor accentSoft;  // the selected option's fill, the glow round a focused field
    QXColor onAccent;    // text on an accent fill
    QXColor danger;      // fill of destructive dialog buttons
    QXColor onDanger;    // text on the danger fill
    QXColor dangerInk;   // text and symbol of destructive menu rows
    QXColor bg;          // fill of text-entry fields
    double radius = 10;

    // All fourteen fields in order; without `dangerInk` the danger colour is used.
    static QXMenuTheme make(QXColor panel, QXColor ink, QXColor muted, QXColor line, QXColor hover, QXColor accent,
                            QXColor accentInk, QXColor accentSoft, QXColor onAccent, QXColor danger,
                            QXColor onDanger, std::optional<QXColor> dangerInk, QXColor bg, double radius);

    // The kit's own themes, built once.
    static const QXMenuTheme& fleetLight();
    static const QXMenuTheme& fleetDark();

    bool operator==(const QXMenuTheme&) const = default;
};

}  // namespace qx
