#pragma once
// The Coming Soon screen's text: a label in the app's face at a size in
// points, a weight and a palette colour, on at most `lines` lines (0: no
// limit; 1 never wraps and ends in an ellipsis when squeezed), optionally
// underlined.
#include <string>

#include <gtkmm/label.h>

#include "MediaShell/RGB.hpp"

namespace orlen {

class CSTextBlock;

struct CSText {
    enum class Weight { regular, medium, semibold, bold };
    struct Style {
        double size = 12;
        Weight weight = Weight::regular;
        RGB color{};
        int lines = 0;
        bool underline = false;
        bool natural = false;  // never ellipsised: always its whole width
        bool operator==(const Style&) const = default;
    };
    static Gtk::Label* make(const std::string& text, const Style& style);
    // As make(), but asking no width of its own: it fills the width it is
    // given and wraps or ends in an ellipsis within it. Drawn from its own
    // layout rather than a label: such text is measured at many widths.
    static CSTextBlock* fitted(const std::string& text, const Style& style);
    static void apply(Gtk::Label& label, const Style& style);
    // The attributes apply() gives a label.
    static Pango::AttrList attributes(const Style& style);
};

}  // namespace orlen

// What fitted() makes (it needs Style above).
#include "ComingSoonScreen/CSTextBlock.hpp"
