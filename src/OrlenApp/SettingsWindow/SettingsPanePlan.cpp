/*
 * Maps a section id to a plan, and a plan to the sub-pages its "More" section offers. For
 * "remote", forSection sets the first-screen group and the more flag, and links then answers three
 * further plans for the same pane, one group each. A plan is plain data, so equal ids give equal
 * plans.
 */
#include "SettingsWindow/SettingsPanePlan.hpp"

namespace orlen {

SettingsPanePlan SettingsPanePlan::forSection(const std::string& selected) {
    using P = Pane;
    SettingsPanePlan plan;
    if (selected == "navigation") {
        plan.pane = P::navigation;
        plan.more = true;
    } else if (selected == "appearance") {
        plan.pane = P::appearance;
    } else if (selected == "keyboard") {
        plan.pane = P::keyboard;
    } else if (selected == "shows") {
        plan.pane = P::shows;
    } else if (selected == "film") {
        plan.pane = P::filmMatching;
    } else if (selected == "folders") {
        plan.pane = P::folders;
    } else if (selected == "remote") {
        plan.pane = P::remote;
        plan.showFirstScreen = true;
        plan.more = true;
    } else if (selected == "usage") {
        plan.pane = P::usage;
    } else {
        // Unknown and empty ids land here too, so a stale selection still shows a pane.
        plan.pane = P::signIns;
    }
    return plan;
}

const char* SettingsPanePlan::typeName(Pane pane) {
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
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    return "SignInsSettingsCompact";
}

std::vector<SettingsMoreLink> SettingsMore::links(const SettingsPanePlan& plan) {
    if (!plan.more) return {};
    if (plan.pane == SettingsPanePlan::Pane::navigation) {
        // The fresh plan leaves the more flag false, so the sub-page offers no links of its own
        // and cannot nest.
        SettingsPanePlan ready;
        ready.pane = SettingsPanePlan::Pane::navigation;
        ready.showReady = true;
        ready.onlyReady = true;
        return {{"Ready channels", ready}};
    }
    // A more flag set on some other pane yields no links.
    if (plan.pane != SettingsPanePlan::Pane::remote) return {};
    SettingsPanePlan page;
    page.pane = SettingsPanePlan::Pane::remote;
    // Each copy starts with every group off, the first-screen group included, and then turns on
    // one.
    SettingsPanePlan battery = page, bigScreen = page, activity = page;
    battery.showBattery = true;
    bigScreen.showBigScreen = true;
    activity.showActivityGroup = true;
    return {{"Battery on the TV", battery}, {"Big screen", bigScreen}, {"Recent activity", activity}};
}

}  // namespace orlen
