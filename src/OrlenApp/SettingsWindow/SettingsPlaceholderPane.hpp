#pragma once
// The pane shown for a Settings section whose pane this build does not have
// yet: a form naming the section, with the pane's "More" section below when
// it is handed one (so its sub-pages still open).
#include <functional>
#include <string>

#include "Settings/DensityForm.hpp"
#include "SettingsWindow/SettingsPanes.hpp"

namespace orlen {

class SettingsPlaceholderPane : public DensityForm {
public:
    SettingsPlaceholderPane(const SettingsContext& context, const std::string& name, const SettingsPanes::More& more);

    // "<name> settings are not part of this build yet."
    static std::string note(const std::string& name);
};

// The panes of a build that has none of them yet: each is the placeholder,
// and `missing` hears the name of each one made.
class SettingsPlaceholderPanes final : public SettingsPanes {
public:
    explicit SettingsPlaceholderPanes(std::function<void(const std::string& name)> missing);
    Gtk::Widget* make(const SettingsPanePlan& plan, const std::string& name, const SettingsContext& context,
                      MeshCoordinator& mesh, const More& more) override;

private:
    std::function<void(const std::string& name)> missing_;
};

}  // namespace orlen
