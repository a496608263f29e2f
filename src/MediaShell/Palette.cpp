/*
 * Builds the light and dark colour sets and lists the colour pairs that have to stay legible, each
 * with its minimum contrast ratio. The two builders fill a fresh palette field by field, and the
 * accessors keep one built instance each for the life of the program. No ratio is computed here,
 * so a changed colour has to be held against each pair that names it, in the palette it belongs
 * to.
 */
#include "MediaShell/Palette.hpp"

namespace orlen {

namespace {

Palette makeLight() {
    Palette p;
    p.name = "light";
    p.background = RGB(0xFBF7EE);
    p.surface = RGB(0xFFFFFF);
    p.textPrimary = RGB(0x23211C);
    p.textSecondary = RGB(0x6E664F);
    p.accent = RGB(0x53616F);
    // Held to 4.5 as text on the background, where the accent itself, as a fill, needs only 3.0;
    // the two are therefore not interchangeable.
    p.accentText = RGB(0x3E4A56);
    p.onAccent = RGB(0xFBF7EE);
    p.link = RGB(0x8C6708);
    p.online = RGB(0x3B7D5B);
    p.offline = RGB(0x6E664F);
    // Track and fill have the same values in both palettes, so their contrast is the same too:
    // about 6.4 to 1, above the 3.0 asked.
    p.progressTrack = RGB(0x15171A);
    p.progressFill = RGB(0x8E9CAB);
    p.signedIn = RGB(0x8C6708);
    p.successText = RGB(0x2F6B4B);
    p.warningText = RGB(0x9A4A00);
    p.failureText = RGB(0xB3261E);
    return p;
}

Palette makeDark() {
    Palette p;
    p.name = "dark";
    p.background = RGB(0x15171A);
    p.surface = RGB(0x1E2126);
    p.textPrimary = RGB(0xFBF7EE);
    p.textSecondary = RGB(0x9A917E);
    p.accent = RGB(0x8E9CAB);
    p.accentText = RGB(0xA8B4C0);
    p.onAccent = RGB(0x15171A);
    p.link = RGB(0xB8860B);
    p.online = RGB(0x5FB98A);
    p.offline = RGB(0x9A917E);
    p.progressTrack = RGB(0x15171A);
    p.progressFill = RGB(0x8E9CAB);
    p.signedIn = RGB(0xC8A872);
    p.successText = RGB(0x5FB98A);
    p.warningText = RGB(0xF0A45A);
    p.failureText = RGB(0xFF8A80);
    return p;
}

}  // namespace

// Function-local statics: built once, on first use, thread-safely.
const Palette& Palette::light() {
    static const Palette instance = makeLight();
    return instance;
}

const Palette& Palette::dark() {
    static const Palette instance = makeDark();
    return instance;
}

const std::array<Palette, 2>& Palette::all() {
    // Holds copies: its elements equal light() and dark() by value but live at other addresses, so
    // compare palettes with ==, not by pointer.
    static const std::array<Palette, 2> instances{light(), dark()};
    return instances;
}

std::vector<Palette::ReadablePair> Palette::readablePairs() const {
    // Words need the higher ratio; dots, fills and other marks get by with the lower.
    constexpr double text = 4.5;
    constexpr double mark = 3.0;
    return {
        {"primary on background", textPrimary, background, text},
        {"primary on surface", textPrimary, surface, text},
        {"secondary on background", textSecondary, background, text},
        {"secondary on surface", textSecondary, surface, text},
        {"text on accent fill", onAccent, accent, text},
        {"accent TEXT on background", accentText, background, text},
        {"accent fill on background", accent, background, mark},
        {"link on background", link, background, text},
        {"link on surface", link, surface, text},
        {"online dot on surface", online, surface, mark},
        {"offline dot on surface", offline, surface, mark},
        {"progress fill on its track", progressFill, progressTrack, mark},
        {"signed-in mark on surface", signedIn, surface, mark},
        {"success text on surface", successText, surface, text},
        {"success text on background", successText, background, text},
        {"warning text on surface", warningText, surface, text},
        {"warning text on background", warningText, background, text},
        {"failure text on surface", failureText, surface, text},
        {"failure text on background", failureText, background, text},
    };
}

}  // namespace orlen
