/*
 * Builds one style sheet for the update screens and switches a light or dark class on each
 * screen's root. The sheet holds the colours of both appearances at once, so a change of
 * appearance only swaps the root's class and the selectors do the rest. adopt installs the sheet,
 * sets the class and hooks the root's map and unmap signals; restyle is the step that each of
 * these updates runs.
 */
#include "UpdateExperience/QXUpdateLook.hpp"

#include <string>

#include <gdkmm/display.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/widget.h>

#include "QXMenuKit/QXDisplayStyle.hpp"
#include "QXMenuKit/QXEnvironment.hpp"
#include "UpdateExperience/QXUpdateInk.hpp"

namespace qx {

namespace {
constexpr const char* sheetName = "qx-update-look";

// Cuts each channel to a whole number, which is exact for the secondary inks, whose channels are 0
// or 1 (giving 0 or 255).
std::string rgba(const QXColor& c) {
    return "rgba(" + std::to_string(int(c.r * 255)) + ", " + std::to_string(int(c.g * 255)) + ", " +
           std::to_string(int(c.b * 255)) + ", " + std::to_string(c.a) + ")";
}

// The card and toast grounds join two classes without a space, so both must be on one widget: the
// root that restyle marks has to carry the card or toast class itself.
std::string sheet() {
    std::string s;
    s += std::string(".") + QXUpdateLook::cardColumn + " { padding: 28px 32px 24px 32px; }\n";
    // The card is a sheet of its own: its ground and primary ink per appearance.
    s += std::string(".") + QXUpdateLook::light + "." + QXUpdateLook::card +
         " { background-color: #f6f5f4; color: rgba(0, 0, 0, 0.88); }\n";
    s += std::string(".") + QXUpdateLook::dark + "." + QXUpdateLook::card +
         " { background-color: #2c2c2e; color: rgba(255, 255, 255, 0.92); }\n";
    s += std::string(".") + QXUpdateLook::cardTitle + " { font-size: 20px; font-weight: 600; }\n";
    s += std::string(".") + QXUpdateLook::cardBody + " { font-size: 12.5px; }\n";
    s += std::string(".") + QXUpdateLook::cardLink + " { font-size: 12px; padding: 0; min-height: 0; }\n";
    s += std::string(".") + QXUpdateLook::cardSilent + " label { font-size: 11.5px; }\n";
    s += std::string(".") + QXUpdateLook::toastLine + " { font-size: 12px; font-weight: 500; }\n";
    s += std::string(".") + QXUpdateLook::toastClose +
         " { padding: 0; min-height: 0; min-width: 0; background: none; border: none; box-shadow: none;"
         " font-size: 9px; font-weight: 600; }\n";
    // A font size does not scale an image, so the icon needs its own size to match the 9px text.
    s += std::string(".") + QXUpdateLook::toastClose + " image { -gtk-icon-size: 9px; }\n";
    // The regular material: a light or dark translucent surface.
    s += std::string(".") + QXUpdateLook::light + "." + QXUpdateLook::toast +
         " { background-color: rgba(246, 246, 246, 0.94); color: rgba(0, 0, 0, 0.88); border-radius: 10px;"
         " box-shadow: 0 0 0 1px rgba(0, 0, 0, 0.08), 0 1px 3px rgba(0, 0, 0, 0.16); }\n";
    s += std::string(".") + QXUpdateLook::dark + "." + QXUpdateLook::toast +
         " { background-color: rgba(44, 44, 46, 0.94); color: rgba(255, 255, 255, 0.92); border-radius: 10px;"
         " box-shadow: 0 0 0 1px rgba(255, 255, 255, 0.10), 0 1px 3px rgba(0, 0, 0, 0.40); }\n";
    // The space makes these descendant rules: the ink class works on widgets below the root, not
    // on the root. The second selector colours labels inside an inked widget too.
    for (bool isDark : {false, true}) {
        const std::string scheme = isDark ? QXUpdateLook::dark : QXUpdateLook::light;
        const std::string inkColor = rgba(QXUpdateInk::secondary(isDark));
        s += "." + scheme + " ." + QXUpdateLook::ink + ", ." + scheme + " ." + QXUpdateLook::ink + " label { color: " +
             inkColor + "; }\n";
    }
    return s;
}
}  // namespace

Glib::RefPtr<Gdk::Paintable> QXUpdateLook::appIcon(int size) {
    auto display = Gdk::Display::get_default();
    if (!display) return {};
    auto theme = Gtk::IconTheme::get_for_display(display);
    if (!theme || !theme->has_icon(iconName)) return {};
    return theme->lookup_icon(iconName, size, 1, Gtk::TextDirection::NONE, Gtk::IconLookupFlags::PRELOAD);
}

bool QXUpdateLook::isDark(const Gtk::Widget& root) {
    return QXEnvironment::of(root).colorScheme() == ColorScheme::dark;
}

// The opposite class goes as the right one comes, so the two never apply together; running it
// again with no change has no effect.
void QXUpdateLook::restyle(Gtk::Widget& root) {
    const bool dark = isDark(root);
    root.remove_css_class(dark ? QXUpdateLook::light : QXUpdateLook::dark);
    root.add_css_class(dark ? QXUpdateLook::dark : QXUpdateLook::light);
}

void QXUpdateLook::adopt(Gtk::Widget& root) {
    QXDisplayStyle::install(gtk_widget_get_display(root.gobj()), sheetName, sheet);
    // Gives the root its class before it is first mapped. The connection below is shared so that
    // the unmap handler can cut what the map handler made.
    restyle(root);
    // While on screen, the class follows the appearance the root follows.
    auto following = std::make_shared<sigc::connection>();
    // Changes are not followed while unmapped, so mapping first catches up. The old connection is
    // dropped before a new one is made, so repeated maps never leave two behind, and track_object
    // ends the slot with the root.
    root.signal_map().connect([&root, following] {
        restyle(root);
        following->disconnect();
        *following =
            QXEnvironment::appearanceOf(root).changed.connect(sigc::track_object([&root] { restyle(root); }, root));
    });
    root.signal_unmap().connect([following] { following->disconnect(); });
}

}  // namespace qx
