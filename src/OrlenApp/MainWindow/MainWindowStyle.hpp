#pragma once
// The main window's style sheet, drawn from both palettes: a view carries
// "orlen-light" or "orlen-dark" and everything inside it takes that palette.
#include <string>

namespace Gtk {
class Widget;
}

namespace orlen {

struct Palette;

struct MainWindowStyle {
    static constexpr const char* lightClass = "orlen-light";
    static constexpr const char* darkClass = "orlen-dark";
    static const char* schemeClass(bool dark) { return dark ? darkClass : lightClass; }

    // The style sheet text (both palettes).
    static std::string css();
    // Installs it once on the default display.
    static void install();
    // Gives `widget` alone the rules of `css` (it does not reach its children).
    static void styleWidget(Gtk::Widget& widget, const std::string& css);
};

}  // namespace orlen
