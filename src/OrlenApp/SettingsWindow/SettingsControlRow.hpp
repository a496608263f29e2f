#pragma once
// A labelled row of a settings pane: the label at the leading edge (wrapping
// when narrow), the control centred at the trailing edge, the whole row
// carrying the tooltip when one is given.
#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace orlen {

class SettingsControlRow : public Gtk::Box {
public:
    SettingsControlRow(const std::string& title, Gtk::Widget& control, const std::string& tooltip = {});
    // A managed row whose label is width-first (see `labelWidthFirst`).
    static SettingsControlRow* widthFirstRow(const std::string& title, Gtk::Widget& control,
                                             const std::string& tooltip = {});

    Gtk::Label& label() { return label_; }
    // Puts the label in a holder that asks its width without the row's
    // height (see Settings/WidthFirst); `label()` is then no child of the row.
    void labelWidthFirst();

private:
    Gtk::Label label_;
};

}  // namespace orlen
