#pragma once
// The text styles every screen sets its words in: a fixed size per role in
// the app's points (GTK logical pixels), so neither the desktop's font size nor
// its scaling changes a screen's metrics.
#include <string_view>

#include <pangomm/attrlist.h>

#include "MediaShell/RGB.hpp"

namespace Gtk {
class Label;
}

namespace orlen {

enum class TextStyle { title2, title3, headline, body, callout, caption, caption2 };

struct TextStyles {
    // title-2 17, title-3 15, headline 13, body 13, callout 12, caption 10,
    // caption-2 10.
    static double size(TextStyle style);
    // Semibold for the headline, regular for the rest.
    static Pango::Weight weight(TextStyle style);
    static std::string_view name(TextStyle style);

    // The app's face at `size`, `weight` and `color`, as text attributes.
    static Pango::AttrList attributes(double size, Pango::Weight weight, const RGB& color);
    // Sets `label` in the app's face at `size`, `weight` and `color`.
    static void apply(Gtk::Label& label, double size, Pango::Weight weight, const RGB& color);
    static void apply(Gtk::Label& label, TextStyle style, Pango::Weight weight, const RGB& color) {
        apply(label, size(style), weight, color);
    }
    // In the style's own weight.
    static void apply(Gtk::Label& label, TextStyle style, const RGB& color) {
        apply(label, size(style), weight(style), color);
    }
};

}  // namespace orlen
