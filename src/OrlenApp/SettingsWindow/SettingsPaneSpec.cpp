/*
 * Chooses a pane and its flags from a section id, and expands the more flag into links that carry
 * specs of their own. The id "navigation", for example, sets that flag, and links answers a single
 * "Ready channels" entry whose spec shows the ready page alone.
 */
#include "SettingsWindow/SettingsPaneSpec.hpp"

namespace orlen {

SettingsPaneSpec SettingsPaneSpec::forSection(const std::string& selected) {
    using P = Pane;
    SettingsPaneSpec spec;
    if (selected == "navigation") {
        spec.pane = P::navigation;
        spec.more = true;
    } else if (selected == "appearance") {
        spec.pane = P::appearance;
    } else if (selected == "keyboard") {
        spec.pane = P::keyboard;
    } else if (selected == "shows") {
        spec.pane = P::shows;
    } else if (selected == "film") {
        spec.pane = P::filmMatching;
    } else if (selected == "folders") {
        spec.pane = P::folders;
    } else if (selected == "remote") {
        spec.pane = P::remote;
        spec.showFirstScreen = true;
        spec.more = true;
    } else if (selected == "usage") {
        spec.pane = P::usage;
    } else {
        // The fallback takes any id not matched above; the comparison is exact, so "Film" ends
        // here as well.
        spec.pane = P::signIns;
    }
    return spec;
}

const char* SettingsPaneSpec::typeName(Pane pane) {
    switch (pane) {
    case Pane::navigation: return "NavigationSettingsCompact";
    case Pane::appearance: return "MarkSettingsCompact";
    case Pane::keyboard: return "KeyboardSettingsCompact";
    case Pane::shows: return "ShowsSettings";
    case Pane::filmMatching: return "FilmMatchingSettingsCompact";
    case Pane::folders: return "FolderSettingsCompact";
    case Pane::remote: return "RemoteSettingsCompact";
    case Pane::usage: return "UsageDiagnosticsSettings";
    case Pane::signIns: return "SignInsSettingsCompact";
    }
    // The switch has no default, which lets a compiler warn when a new pane lacks a name; this
    // return covers values outside the enumeration.
    return "SignInsSettingsCompact";
}

std::vector<SettingsMoreLink> SettingsMore::links(const SettingsPaneSpec& spec) {
    if (!spec.more) return {};
    if (spec.pane == SettingsPaneSpec::Pane::navigation) {
        // Built from defaults rather than copied from the argument, whose more flag would
        // otherwise travel into the sub-page.
        SettingsPaneSpec ready;
        ready.pane = SettingsPaneSpec::Pane::navigation;
        ready.showReady = true;
        ready.onlyReady = true;
        return {{"Ready channels", ready}};
    }
    // Past this point the pane is the remote one.
    if (spec.pane != SettingsPaneSpec::Pane::remote) return {};
    SettingsPaneSpec page;
    page.pane = SettingsPaneSpec::Pane::remote;
    // The three differ in one flag each, so a link opens its own group without the other two.
    SettingsPaneSpec battery = page, bigScreen = page, activity = page;
    battery.showBattery = true;
    bigScreen.showBigScreen = true;
    activity.showActivityGroup = true;
    return {{"Battery on the TV", battery}, {"Big screen", bigScreen}, {"Recent activity", activity}};
}

}  // namespace orlen
