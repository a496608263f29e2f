#pragma once
// What makes the Settings window's panes: the subsystems that own the
// settings build them, the composition root binds it. The search text never
// reaches a pane. Main thread only.
#include <functional>
#include <string>

#include "Settings/SettingsContext.hpp"
#include "SettingsWindow/SettingsPanePlan.hpp"

namespace Gtk {
class Widget;
}

namespace orlen {

class MeshCoordinator;

class SettingsPanes {
public:
    // A producer of the pane's one extra section (a managed widget); empty
    // when the pane gets none.
    using More = std::function<Gtk::Widget*()>;

    virtual ~SettingsPanes() = default;
    // A new managed pane for `plan`, laid out in `context`'s density. `name`
    // is the section's title, or the sub-page's for a page a "More" link opens.
    // The library panes show and change `mesh`'s folders.
    virtual Gtk::Widget* make(const SettingsPanePlan& plan, const std::string& name, const SettingsContext& context,
                              MeshCoordinator& mesh, const More& more) = 0;
};

}  // namespace orlen
