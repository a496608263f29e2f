#pragma once
// How the settings layout kit styles its widgets: one style sheet of its
// classes on each display (the grouped rows, section titles, the callout text,
// links, hints and the how-to popover), and per widget the colours of the
// scheme in force, applied again after every switch between light and dark.
// Main thread only.
#include <functional>
#include <string>

#include <gdkmm/rgba.h>

namespace Gtk {
class Widget;
}

namespace orlen {

class Appearance;
struct RGB;

struct SettingsKitStyle {
    // The kit's classes.
    static constexpr const char* group = "orlen-settings-group";
    static constexpr const char* sectionTitle = "orlen-settings-section-title";
    static constexpr const char* callout = "orlen-settings-callout";
    static constexpr const char* link = "orlen-settings-link";
    static constexpr const char* hintLight = "orlen-settings-hint-light";
    static constexpr const char* hintDark = "orlen-settings-hint-dark";
    static constexpr const char* howPopover = "orlen-settings-how";
    static constexpr const char* columns = "orlen-settings-columns";

    // Puts the kit's style sheet on the widget's display, once per display.
    static void install(Gtk::Widget& widget);

    // Calls `apply(dark)` now and after every change of `appearance`, for as
    // long as `widget` lives. One call per `slot` and widget: a second one
    // replaces the first.
    static void follow(Gtk::Widget& widget, Appearance& appearance, const char* slot,
                       std::function<void(bool dark)> apply);
    // Keeps `css(dark)` as a style sheet of the widget's own (it styles the
    // widget alone, not its children), following `appearance`.
    static void followCss(Gtk::Widget& widget, Appearance& appearance, const char* slot,
                          std::function<std::string(bool dark)> css);

    // "#rrggbb" of an opaque colour.
    static std::string hex(const Gdk::RGBA& color);
};

}  // namespace orlen
