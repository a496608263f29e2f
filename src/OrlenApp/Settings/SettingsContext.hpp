#pragma once
// What every settings pane and each piece of the settings layout kit is made
// with. The toolkit has no values a widget inherits from the views above it,
// so the pane's look (its density and colour scheme), the preferences it
// reads and where its pickers open are handed down through the constructors.
#include "MediaShell/Palette.hpp"
#include "Platform/Appearance.hpp"

namespace qx {
class QXPopupPresenter;
}

namespace orlen {

class Defaults;

// How a pane is laid out: the live window's grouped rows, or one of the two
// other looks of the review pictures.
enum class SettingsDensity { rows, dense, tidy };

struct SettingsContext {
    // The colour scheme; the kit's colours follow it as it changes. Outlives the pane.
    Appearance& appearance;
    // The preferences the pane reads and writes.
    Defaults& preferences;
    // Where the pickers' option lists open.
    qx::QXPopupPresenter& popups;
    SettingsDensity density = SettingsDensity::rows;

    bool dark() const { return appearance.isDark(); }
    // The palette of the scheme in force now.
    const Palette& palette() const { return Palette::forScheme(dark()); }
    // The same context in another density.
    SettingsContext in(SettingsDensity other) const {
        SettingsContext copy = *this;
        copy.density = other;
        return copy;
    }
};

}  // namespace orlen
