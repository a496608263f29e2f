/*
 * Assembles the built-in light and dark themes by position, so a colour's role rests on its place
 * in the argument list.
 */
#include "QXMenuKit/QXMenuTheme.hpp"

namespace qx {

QXMenuTheme QXMenuTheme::make(QXColor panel, QXColor ink, QXColor muted, QXColor line, QXColor hover, QXColor accent,
                              QXColor accentInk, QXColor accentSoft, QXColor onAccent, QXColor danger,
                              QXColor onDanger, std::optional<QXColor> dangerInk, QXColor bg, double radius) {
    // The braces fill the struct in declaration order. Nearly all fields share one type, so a
    // swapped pair still compiles and shows up just as a wrong colour.
    return {panel,    ink,      muted, line, hover, accent, accentInk, accentSoft, onAccent, danger,
            onDanger, dangerInk.value_or(danger), bg, radius};
}

const QXMenuTheme& QXMenuTheme::fleetLight() {
    // Built at the first call; a function-local static is initialised once even when several
    // threads ask.
    static const QXMenuTheme theme = make(QXColor::hex(0xFFFFFF), QXColor::hex(0x1F1E1C), QXColor::hex(0x5F5B55),
                                          QXColor::hex(0xD9D4CC), QXColor::hex(0x1F1E1C, 0.06), QXColor::hex(0x2F5D6E),
                                          QXColor::hex(0x2F5D6E), QXColor::hex(0x2F5D6E, 0.12), QXColor::hex(0xFFFFFF),
                                          QXColor::hex(0xB3261E), QXColor::hex(0xFFFFFF), QXColor::hex(0xB3261E),
                                          QXColor::hex(0xF7F6F3), 10);
    return theme;
}

const QXMenuTheme& QXMenuTheme::fleetDark() {
    // Here accentInk and dangerInk differ from accent and danger, which the light theme sets
    // equal, so changing a fill leaves its text colour behind.
    static const QXMenuTheme theme = make(QXColor::hex(0x1D1B18), QXColor::hex(0xEEEAE4), QXColor::hex(0xA9A39A),
                                          QXColor::hex(0x3A3631), QXColor::hex(0xEEEAE4, 0.08), QXColor::hex(0x8FC3D4),
                                          QXColor::hex(0xA7D3E1), QXColor::hex(0x8FC3D4, 0.16), QXColor::hex(0x10262E),
                                          QXColor::hex(0xC93A32), QXColor::hex(0xFFFFFF), QXColor::hex(0xE9776F),
                                          QXColor::hex(0x141311), 10);
    return theme;
}

}  // namespace qx
