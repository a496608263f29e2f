/*
 * Pins down the menu's look as data: the material names, the two built-in themes, and how a style
 * is reduced to what gets drawn. A style holds a light and a dark theme plus a material, and
 * resolving it with a colour scheme and a contrast flag yields one theme with the material and
 * flag carried along. The tests compare whole themes with ==, so one of them first shows that
 * equality notices a change in the radius or in a colour's opacity.
 */
#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

#include "QXMenuKit/QXMenuStyle.hpp"
#include "QXMenuKit/QXResolved.hpp"

using namespace qx;

namespace {

// Matching is exact: a different case, a space at either end, an empty string or an unknown word
// gives no material rather than a default.
TEST(QXMenuMaterial, RawValuesAreExact) {
    struct Case {
        const char* raw;
        std::optional<QXMenuMaterial> material;
    };
    const Case cases[] = {
        {"solid", QXMenuMaterial::solid}, {"glass", QXMenuMaterial::glass}, {"Glass", std::nullopt},
        {"SOLID", std::nullopt},          {"", std::nullopt},               {"glass ", std::nullopt},
        {" solid", std::nullopt},         {"frosted", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(QXMenuMaterials::fromRaw(c.raw), c.material) << "'" << c.raw << "'";
    // An assertion that stops the test, because the next lines index both entries.
    ASSERT_EQ(QXMenuMaterials::allCases.size(), 2u);
    EXPECT_EQ(QXMenuMaterials::allCases[0], QXMenuMaterial::solid);
    EXPECT_EQ(QXMenuMaterials::allCases[1], QXMenuMaterial::glass);
    // Every material must survive the trip to its raw string and back.
    for (QXMenuMaterial m : QXMenuMaterials::allCases) EXPECT_EQ(QXMenuMaterials::fromRaw(QXMenuMaterials::raw(m)), m);
    // Needs a hash for the enum; two entries left in the set mean that the two cases are distinct.
    std::unordered_set<QXMenuMaterial> set(QXMenuMaterials::allCases.begin(), QXMenuMaterials::allCases.end());
    EXPECT_EQ(set.size(), 2u);
}

TEST(QXMenuTheme, FleetThemes) {
    const QXMenuTheme& l = QXMenuTheme::fleetLight();
    const QXMenuTheme& d = QXMenuTheme::fleetDark();
    EXPECT_EQ(l.panel, QXColor::hex(0xFFFFFF));
    EXPECT_EQ(l.ink, QXColor::hex(0x1F1E1C));
    EXPECT_EQ(l.muted, QXColor::hex(0x5F5B55));
    EXPECT_EQ(l.line, QXColor::hex(0xD9D4CC));
    EXPECT_EQ(l.onAccent, QXColor::hex(0xFFFFFF));
    EXPECT_EQ(l.dangerInk, QXColor::hex(0xB3261E));
    EXPECT_EQ(l.bg, QXColor::hex(0xF7F6F3));
    EXPECT_EQ(d.panel, QXColor::hex(0x1D1B18));
    EXPECT_EQ(d.accentInk, QXColor::hex(0xA7D3E1));
    EXPECT_EQ(d.onAccent, QXColor::hex(0x10262E));
    EXPECT_EQ(d.danger, QXColor::hex(0xC93A32));
    EXPECT_EQ(d.dangerInk, QXColor::hex(0xE9776F));
    EXPECT_EQ(d.bg, QXColor::hex(0x141311));
    EXPECT_EQ(l.radius, 10);
    EXPECT_EQ(d.radius, 10);
    // hover is ink and accentSoft is accent, each at low opacity.
    EXPECT_EQ(l.hover, l.ink.opacity(0.06));
    // The dark theme uses stronger tints than the light one, 0.08 against 0.06 here and 0.16
    // against 0.12 for the accent.
    EXPECT_EQ(d.hover, d.ink.opacity(0.08));
    EXPECT_EQ(l.accentSoft, l.accent.opacity(0.12));
    EXPECT_EQ(d.accentSoft, d.accent.opacity(0.16));
    EXPECT_EQ(l.accent.a, 1.0);
    EXPECT_NE(l, d);
    // Comparing addresses shows that repeated calls return the same object, not a fresh copy.
    EXPECT_EQ(&QXMenuTheme::fleetLight(), &l);
}

TEST(QXMenuTheme, DangerInkDefaultsToDanger) {
    const QXColor a = QXColor::hex(0x101010), danger = QXColor::hex(0xAA0000), own = QXColor::hex(0xFF6666);
    // The twelfth argument is the optional danger ink and the tenth is danger, which fills in when
    // the ink is absent. The last is the radius.
    QXMenuTheme without = QXMenuTheme::make(a, a, a, a, a, a, a, a, a, danger, a, std::nullopt, a, 8);
    QXMenuTheme with = QXMenuTheme::make(a, a, a, a, a, a, a, a, a, danger, a, own, a, 8);
    EXPECT_EQ(without.dangerInk, danger);
    EXPECT_EQ(with.dangerInk, own);
    EXPECT_EQ(without.radius, 8);
    // Equality covers every colour and the radius.
    QXMenuTheme other = without;
    EXPECT_EQ(other, without);
    other.radius = 9;
    EXPECT_NE(other, without);
    // Restores the radius first; otherwise the theme would still differ by it and the colour check
    // below would prove nothing.
    other = without;
    // Only the opacity changes, so equality has to compare alpha as well as the colour channels.
    other.bg = other.bg.opacity(0.5);
    EXPECT_NE(other, without);
}

TEST(QXMenuStyle, FleetAndThemeChoice) {
    QXMenuStyle fleet = QXMenuStyle::fleet();
    EXPECT_EQ(fleet.light, QXMenuTheme::fleetLight());
    EXPECT_EQ(fleet.dark, QXMenuTheme::fleetDark());
    EXPECT_EQ(fleet.material, QXMenuMaterial::solid);
    EXPECT_FALSE(fleet.brand);
    EXPECT_FALSE(fleet.mark);
    EXPECT_EQ(fleet.theme(ColorScheme::dark), QXMenuTheme::fleetDark());
    EXPECT_EQ(fleet.theme(ColorScheme::light), QXMenuTheme::fleetLight());
    EXPECT_FALSE(QXPlatform::touch);

    // Resolving: the scheme picks the theme, contrast is carried as given.
    QXMenuStyle glass = fleet;
    // Differs from the fleet style's solid, so the check on the resolved material shows that it
    // came from the style passed in.
    glass.material = QXMenuMaterial::glass;
    glass.brand = "Orlen";
    struct Case {
        ColorScheme scheme;
        bool contrast;
    };
    // All four pairings of scheme and contrast, showing that increased contrast changes neither
    // the chosen theme nor the material.
    for (Case c : {Case{ColorScheme::light, false}, Case{ColorScheme::dark, false}, Case{ColorScheme::light, true},
                   Case{ColorScheme::dark, true}}) {
        QXResolved r = QXResolved::resolve(glass, c.scheme, c.contrast);
        EXPECT_EQ(r.t, c.scheme == ColorScheme::dark ? glass.dark : glass.light);
        EXPECT_EQ(r.material, QXMenuMaterial::glass);
        EXPECT_EQ(r.increasedContrast, c.contrast);
    }
}

}  // namespace
