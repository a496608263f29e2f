#pragma once
// Help texts a holder's controls show on demand. A control given its help
// here has it as its accessible description at once (what a screen reader
// reads, as a tooltip would give it), but no tooltip of its own: the holder
// answers the toolkit's tooltip query for every control under it, with the
// help of the innermost control under the pointer (or, for a keyboard
// query, of the focused one) and that control's bounds as the tip's area.
// A month grid of some 300 controls so skips setting a tooltip on each
// (its notifications and markup) while it is made. A control under the
// holder that has a tooltip of its own still shows that one (the toolkit
// asks it first). Main thread only.
#include <optional>
#include <string>

namespace Gtk {
class Widget;
}

namespace orlen {

class CSHelpTips {
public:
    // `control`'s help, replacing any before.
    static void give(Gtk::Widget& control, const std::string& text);
    // The help given to `control`, if any.
    static std::optional<std::string> of(const Gtk::Widget& control);
    // `holder` shows its controls' help as their tooltips (once per holder).
    static void answerWithin(Gtk::Widget& holder);

    struct Shown {
        std::string text;
        Gtk::Widget* control = nullptr;  // whose help it is
    };
    // What the pointer at (`x`, `y`) of `holder` is shown: the help of the
    // innermost control there that has one; none where no such control is.
    static std::optional<Shown> at(Gtk::Widget& holder, double x, double y);
    // What hovering the middle of `control` shows, `holder` answering.
    static std::optional<Shown> over(Gtk::Widget& holder, Gtk::Widget& control);
};

}  // namespace orlen
