/*
 * Turns a render variant's name into a layout density or a shell choice, and builds one section's
 * pane on its own. The density names and the shell names do not overlap, so "sidebar" has no
 * density and "dense" is not a shell. A compact pane goes from section id to plan to the panes'
 * maker.
 */
#include "SettingsWindow/SettingsVariants.hpp"

#include <algorithm>

#include "ChannelKeys/SettingsSearch.hpp"
#include "SettingsWindow/SettingsPanes.hpp"
#include "SettingsWindow/SettingsRender.hpp"

namespace orlen {

std::optional<SettingsDensity> SettingsVariants::density(const std::string& variant) {
    if (variant == "rows") return SettingsDensity::rows;
    if (variant == "dense") return SettingsDensity::dense;
    if (variant == "tidy") return SettingsDensity::tidy;
    return std::nullopt;
}

bool SettingsVariants::isShell(const std::string& variant) { return variant == "current" || variant == "sidebar"; }

Gtk::Widget* SettingsVariants::compact(SettingsPanes& panes, const std::string& tab, const SettingsContext& context,
                                       MeshCoordinator& mesh) {
    const auto& tabs = SettingsRender::allTabs;
    // An unknown id ends here with null, before a plan is made for it.
    if (std::find(tabs.begin(), tabs.end(), tab) == tabs.end()) return nullptr;
    SettingsPanePlan plan = SettingsPanePlan::forSection(tab);
    // The Remote pane's review picture has every group on one page, no "More".
    if (plan.pane == SettingsPanePlan::Pane::remote) {
        plan.showFirstScreen = plan.showBigScreen = plan.showBattery = plan.showActivityGroup = true;
        plan.more = false;
    }
    return panes.make(plan, SettingsSection::titleOf(tab), context, mesh, {});
}

}  // namespace orlen
