#include "SettingsWindow/SettingsPlaceholderPane.hpp"

#include "Settings/DSection.hpp"
#include "Settings/HelpLine.hpp"

namespace orlen {

std::string SettingsPlaceholderPane::note(const std::string& name) {
    return name + " settings are not part of this build yet.";
}

SettingsPlaceholderPane::SettingsPlaceholderPane(const SettingsContext& context, const std::string& name,
                                                 const SettingsPanes::More& more)
    : DensityForm(context, {}) {
    auto* line = Gtk::make_managed<HelpLine>(context, note(name));
    add(*Gtk::make_managed<DSection>(context, name, std::vector<Gtk::Widget*>{line}));
    // Both checks are needed: calling an empty function throws, and a producer may answer null.
    if (more)
        if (Gtk::Widget* section = more()) add(*section);
}

SettingsPlaceholderPanes::SettingsPlaceholderPanes(std::function<void(const std::string& name)> missing)
    : missing_(std::move(missing)) {}

Gtk::Widget* SettingsPlaceholderPanes::make(const SettingsPanePlan&, const std::string& name,
                                            const SettingsContext& context, MeshCoordinator&, const More& more) {
    // The callback is optional, and hears sub-page names too.
    if (missing_) missing_(name);
    return Gtk::make_managed<SettingsPlaceholderPane>(context, name, more);
}

}  // namespace orlen
