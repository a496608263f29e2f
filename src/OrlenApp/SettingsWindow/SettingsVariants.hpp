#pragma once
// The settings render's views besides the whole window: each section's pane
// alone, in one of the three layout densities. Main thread only.
#include <optional>
#include <string>

#include "Settings/SettingsContext.hpp"

namespace Gtk {
class Widget;
}

namespace orlen {

class MeshCoordinator;
class SettingsPanes;

struct SettingsVariants {
    // The density of a compact variant ("rows", "dense", "tidy"); none for any other name.
    static std::optional<SettingsDensity> density(const std::string& variant);
    // Whether `variant` renders the whole sidebar shell ("current", "sidebar").
    static bool isShell(const std::string& variant);
    // A new managed compact pane of the section `tab` from `panes`, laid out
    // in `context` (the library panes over `mesh`); none for an id that is
    // not one of the nine sections.
    static Gtk::Widget* compact(SettingsPanes& panes, const std::string& tab, const SettingsContext& context,
                                MeshCoordinator& mesh);
};

}  // namespace orlen
