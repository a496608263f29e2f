#pragma once
// The "Software Update" submenu as a menu model, and its insertion with a
// "Check for Updates…" item into an application menu. The items name the
// menu controller's actions in the application's action group ("app." +
// QXUpdateSwitches::actionName, and "app.update-check-now"): each switch is a
// stateful boolean action, so the menu shows its check mark from the action's
// state, which the controller keeps equal to the preference store.
#include <string>

#include <giomm/menu.h>
#include <giomm/menuitem.h>

namespace qx {

struct QXStandard {
    static constexpr const char* softwareUpdateTitle = "Software Update";
    static constexpr const char* checkForUpdatesTitle = "Check for Updates\u2026";
    static constexpr const char* checkNowAction = "update-check-now";
    static constexpr const char* noFeedLine = "This build has no update feed";

    // The submenu's content: the master in a section of its own, then the
    // four switches (the section break is the menu's separator). A build with
    // no update feed opens it with the line that says so, an item with no
    // action (drawn disabled, as its switches are then).
    static Glib::RefPtr<Gio::Menu> updateMenu(const std::string& appName, bool hasFeed = true);
    // An item "Software Update" (no action) opening updateMenu(appName).
    static Glib::RefPtr<Gio::MenuItem> updateSubmenu(const std::string& appName);
    // An item "Check for Updates…" running the controller's checkNow.
    static Glib::RefPtr<Gio::MenuItem> checkForUpdatesItem();

    // Puts the items into `appMenu` (its own items, sections not entered):
    // nothing when an item is titled exactly "Software Update"; after the
    // first item whose title begins with "Check for Update", the submenu;
    // otherwise "Check for Updates…" after the first item whose title begins
    // with "About" (at the top without one) and the submenu after it.
    // Answers whether it changed the menu.
    static bool ensureMenu(Gio::Menu& appMenu, const std::string& appName);

    // The label of item `index` of `menu` (empty without one).
    static std::string label(const Gio::MenuModel& menu, int index);
};

}  // namespace qx
