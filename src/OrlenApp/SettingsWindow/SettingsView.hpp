#pragma once
// The Settings window's content: the sidebar shell opened on the section the
// verification switch names (else "navigation"), at least 780 x 460 and first
// 1040 wide and as tall as the switch asks (720 without it); the window-shape
// report labelled "settings"; one "settings-open" count each time it comes on
// screen while diagnostics run; and Ctrl+F on the window, which puts the focus
// in the search field whatever has it (a text field included). Main thread only.
#include <functional>
#include <memory>

#include <gtkmm/box.h>
#include <gtkmm/shortcutcontroller.h>

#include "Settings/SettingsRun.hpp"
#include "Settings/WindowShapeReporter.hpp"
#include "SettingsWindow/SettingsSidebarShell.hpp"

namespace orlen {

class Timeline;
class UsageCounting;

class SettingsView : public Gtk::Box {
public:
    static constexpr int minWidth = 780;
    static constexpr int minHeight = 460;
    static constexpr int idealWidth = 1040;
    static constexpr const char* reportLabel = "settings";

    struct Parts {
        SettingsSidebarShell::Parts shell;
        // The running diagnostics hub's counters; null without a hub.
        std::function<UsageCounting*()> usage;
        // The control log, for the window-shape lines.
        WindowShapeReporter::Log log;
        std::shared_ptr<Timeline> time;
    };

    // `verify`: the Settings window's switches, read once by the root.
    SettingsView(Parts parts, const SettingsRun& run);

    SettingsSidebarShell& shell() { return shell_; }

private:
    Parts parts_;
    double height_;
    SettingsSidebarShell shell_;
};

}  // namespace orlen
