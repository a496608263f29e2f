/*
 * Builds the update entries as plain menu models and puts them into a menu that may already carry
 * them. Titles and action names come from QXUpdateSwitches, so a row is tied to its action only by
 * the "app." name and no callback is held here. ensureMenu finds its place by reading titles back
 * through label, which is why a second call on the same menu leaves it alone.
 */
#include "UpdateExperience/QXStandard.hpp"

#include <giomm/menumodel.h>

#include "UpdateExperience/QXUpdateSwitches.hpp"

namespace qx {

namespace {
Glib::RefPtr<Gio::MenuItem> switchItem(QXUpdateSwitch which, const std::string& appName) {
    return Gio::MenuItem::create(QXUpdateSwitches::title(which, appName),
                                 std::string("app.") + QXUpdateSwitches::actionName(which));
}
}  // namespace

Glib::RefPtr<Gio::Menu> QXStandard::updateMenu(const std::string& appName, bool hasFeed) {
    auto menu = Gio::Menu::create();
    if (!hasFeed) {
        auto note = Gio::Menu::create();
        // No action: the line is read, never chosen.
        note->append_item(Glib::wrap(g_menu_item_new(noFeedLine, nullptr)));
        menu->append_section(note);
    }
    auto master = Gio::Menu::create();
    master->append_item(switchItem(QXUpdateSwitch::master, appName));
    auto rest = Gio::Menu::create();
    for (auto which : QXUpdateSwitches::all)
        if (which != QXUpdateSwitch::master) rest->append_item(switchItem(which, appName));
    menu->append_section(master);
    menu->append_section(rest);
    return menu;
}

Glib::RefPtr<Gio::MenuItem> QXStandard::updateSubmenu(const std::string& appName) {
    return Gio::MenuItem::create(softwareUpdateTitle, updateMenu(appName));
}

Glib::RefPtr<Gio::MenuItem> QXStandard::checkForUpdatesItem() {
    return Gio::MenuItem::create(checkForUpdatesTitle, std::string("app.") + checkNowAction);
}

std::string QXStandard::label(const Gio::MenuModel& menu, int index) {
    auto value = const_cast<Gio::MenuModel&>(menu).get_item_attribute(index, Gio::MenuModel::Attribute::LABEL,
                                                                      Glib::VariantType("s"));
    // An item without a label, or with one that is not a string, gives an empty title. That
    // matches none of ensureMenu's tests, so unlabelled sections are passed over.
    if (!value) return {};
    return Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
}

bool QXStandard::ensureMenu(Gio::Menu& appMenu, const std::string& appName) {
    const int n = appMenu.get_n_items();
    for (int i = 0; i < n; ++i)
        if (label(appMenu, i) == softwareUpdateTitle) return false;
    for (int i = 0; i < n; ++i)
        if (label(appMenu, i).starts_with("Check for Update")) {
            appMenu.insert_item(i + 1, updateSubmenu(appName));
            return true;
        }
    int about = -1;
    for (int i = 0; i < n; ++i)
        if (label(appMenu, i).starts_with("About")) {
            about = i;
            break;
        }
    // With "About" at index 0 the two items land at 1 and 2; without one, about stays -1 and they
    // land at 0 and 1. The second index counts the item just inserted, so the order matters.
    appMenu.insert_item(about + 1, checkForUpdatesItem());
    appMenu.insert_item(about + 2, updateSubmenu(appName));
    return true;
}

}  // namespace qx
