/*
 * Shows the current rate in a menu item and repaints after each assignment to `value`. paint()
 * gives the title to the painter if there is one; otherwise it walks the application's menu bar to
 * the Play submenu and on to the rate item. That item is found by the same "Playing at" prefix
 * that paint() writes, so the two must change together.
 */
#include "Channels/PlaybackRate.hpp"

#include <cmath>
#include <cstdio>

#include <gio/gio.h>

namespace orlen {

PlaybackRate::PlaybackRate(Painter painter) : painter_(std::move(painter)) {
    value.willSet.connect([this](const double&) {
        // The new value is stored right after this signal; paint on the next turn.
        MainQueue::post([this, alive = alive_] {
            // The flag is shared with the destructor, which sets it to false, so a task that runs
            // after the object is gone does not touch it.
            if (*alive) paint();
        });
    });
}

std::string PlaybackRate::displayText(double rate) {
    if (!std::isfinite(rate)) return "1x";
    char buf[64];
    // A whole rate prints without decimals, 2.0 as "2x". The bound keeps the cast to long long in
    // range.
    if (rate == std::trunc(rate) && std::fabs(rate) < 1e15) {
        std::snprintf(buf, sizeof buf, "%lldx", static_cast<long long>(rate));
        return buf;
    }
    std::snprintf(buf, sizeof buf, "%.2fx", rate);
    std::string text = buf;
    // Drops the zero after a 5: "1.50x" becomes "1.5x", while "1.25x" stays as it is.
    for (auto at = text.find("50x"); at != std::string::npos; at = text.find("50x", at + 2)) text.replace(at, 3, "5x");
    return text;
}

namespace {
// The first item of `menu` whose label passes `match`, at any section depth;
// answers the menu that holds it and its index.
bool findItem(GMenuModel* menu, const std::function<bool(const std::string&)>& match, GMenuModel** holder,
              int* index) {
    int n = g_menu_model_get_n_items(menu);
    for (int i = 0; i < n; ++i) {
        gchar* label = nullptr;
        if (g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
            bool hit = match(label);
            g_free(label);
            if (hit) {
                *holder = menu;
                *index = i;
                return true;
            }
        }
        // Only section links are followed, not submenus, which is why paint() searches twice: in
        // the bar for "Play", then in its submenu.
        if (GMenuModel* section = g_menu_model_get_item_link(menu, i, G_MENU_LINK_SECTION)) {
            bool hit = findItem(section, match, holder, index);
            // `holder` may point into this section and carries no reference of its own; it relies
            // on the parent menu still holding the section.
            g_object_unref(section);
            if (hit) return true;
        }
    }
    return false;
}
}  // namespace

void PlaybackRate::paint() {
    std::string title = "Playing at " + display();
    if (painter_) {
        painter_(title);
        return;
    }
    GApplication* app = g_application_get_default();
    // Looking the type up by name needs no GTK header. The result is 0 when the type is not
    // registered, and then there is no menu bar to paint.
    GType gtkApplication = g_type_from_name("GtkApplication");
    if (!app || !gtkApplication || !g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(app), gtkApplication))
        return;
    GMenuModel* bar = nullptr;
    g_object_get(app, "menubar", &bar, nullptr);
    if (!bar) return;
    GMenuModel* holder = nullptr;
    int index = -1;
    if (findItem(bar, [](const std::string& l) { return l == "Play"; }, &holder, &index)) {
        if (GMenuModel* play = g_menu_model_get_item_link(holder, index, G_MENU_LINK_SUBMENU)) {
            GMenuModel* rateHolder = nullptr;
            int rateIndex = -1;
            if (findItem(play, [](const std::string& l) { return l.starts_with("Playing at"); }, &rateHolder,
                         &rateIndex) &&
                G_IS_MENU(rateHolder)) {
                // An item inside a GMenu cannot be edited in place, so a copy with its attributes
                // gets the new label and replaces the old one at the same index.
                GMenuItem* item = g_menu_item_new_from_model(rateHolder, rateIndex);
                g_menu_item_set_label(item, title.c_str());
                g_menu_remove(G_MENU(rateHolder), rateIndex);
                g_menu_insert_item(G_MENU(rateHolder), rateIndex, item);
                g_object_unref(item);
            }
            g_object_unref(play);
        }
    }
    g_object_unref(bar);
}

}  // namespace orlen
