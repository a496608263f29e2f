#pragma once
// Which pane the Settings window shows for a selected section id, and with
// which arguments; and the links of the two "More" sections, each opening a
// sub-page of its pane under its own title. Every pane is made afresh from
// its plan; its other settings keep their own defaults.
#include <string>
#include <vector>

namespace orlen {

struct SettingsPanePlan {
    enum class Pane { navigation, appearance, keyboard, shows, filmMatching, folders, remote, usage, signIns };
    Pane pane = Pane::signIns;
    // The Navigation pane's: its ready-channels page alone.
    bool showReady = false;
    bool onlyReady = false;
    // The Remote pane's groups.
    bool showFirstScreen = false;
    bool showBigScreen = false;
    bool showBattery = false;
    bool showActivityGroup = false;
    // The pane gets the shell's "More" section (Navigation and Remote only).
    bool more = false;

    bool operator==(const SettingsPanePlan&) const = default;

    // The pane of a selected id; an id of no section ("signins" among them)
    // shows the Sign-ins pane.
    static SettingsPanePlan forSection(const std::string& selected);
    // The pane type's name ("NavigationSettingsCompact"...).
    static const char* typeName(Pane pane);
};

// One link of a "More" section: its label, which is also the sub-page's title.
struct SettingsMoreLink {
    std::string label;
    SettingsPanePlan page;
    bool operator==(const SettingsMoreLink&) const = default;
};

struct SettingsMore {
    static constexpr const char* title = "More";
    // The links of the "More" section a plan's pane is handed; none when the
    // plan takes no "More" section.
    static std::vector<SettingsMoreLink> links(const SettingsPanePlan& plan);
};

}  // namespace orlen
